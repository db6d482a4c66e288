/*
 * Shows one or more chart widgets in a scrolled window inside a plot frame, and turns mouse, key
 * and menu input into selecting, annotating, rotating, printing and exporting them. Each widget
 * holds a fraction of the canvas, and one of them is the current one that commands act on.
 * Painting plays the widgets into a back buffer and lays crosshairs, rubber bands and drag
 * previews over a copy of it. Code that changes a picture has to have the buffer redrawn; code
 * that moves an overlay only asks for an overlay refresh. Registries of live canvases and frames
 * let a stored pointer be checked before use.
 */
#include "zrcore/zentavis/zvcanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrmodalmenus.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/dialogs/ddialog.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/zentavis/detail/zvtextstate.h"
#include "zrcore/zentavis/zvarray.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvrotate.h"
#include "zrcore/zentavis/zvtext.h"
#include "zrcore/zentavis/zvutil.h"
#include "zrcore/zentavis/zvwidget.h"

const char* const zvRestoreSizeLabel = "&Restore size";

namespace {

// Counts on across all canvases, so no two entries get the same id.
int nextWidgetId = 0;

// Setup enters a canvas here and the destructor takes it out. A lookup compares addresses only, so
// it may be asked about a window that has gone.
std::unordered_map<const wxWindow*, zvCanvas*>& LiveCanvases()
{
    static std::unordered_map<const wxWindow*, zvCanvas*> live;
    return live;
}

// The same kind of registry for frames, filled by both constructors.
std::unordered_set<const void*>& LiveFrames()
{
    static std::unordered_set<const void*> live;
    return live;
}

// The array chart a widget is, if it is one.
zvArrayW* ArrayOf(zvZentavisW* w) { return w && w->widgetKind == 2 ? dynamic_cast<zvArrayW*>(w) : nullptr; }

// The flat displays (map, slices) have no box to turn.
bool IsFlat(const zvArrayW* a) { return !a->GetCfg() || a->GetCfg()->type3d == 4 || a->GetCfg()->type3d == 5; }

// Makes the cursor for turning a 3-D chart, one picture for each of the two drag modes. The active
// point is the middle of the picture; if the picture does not load, the hand cursor stands in.
wxCursor RotateCursor(bool spin)
{
    wxImage img = zrGetMaskedBitmap(spin ? "IDB_ZV_rotatezcur" : "IDB_ZV_rotatexycur", nullptr, zrCoreModule())
                      .ConvertToImage();
    if (!img.IsOk()) return wxCursor(wxCURSOR_HAND);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, img.GetWidth() / 2);
    img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, img.GetHeight() / 2);
    return wxCursor(img);
}

}  // namespace

namespace {

// The paint entry handed to the print and export machinery: the canvas
// paints its widgets into the area it is given, in black and white when
// asked, so printed and exported pictures are the ones the canvas shows.
void PaintCanvasEntry(wxDC& dc, void* canvas, RectT<int>& area, bool mono)
{
    zvCanvas* c = static_cast<zvCanvas*>(canvas);
    // The canvas arrives as a bare pointer, so it is looked up among the live ones before it is
    // painted.
    if (!c || !zvCanvas::FromWindow(c)) return;
    c->DoPaint(&dc, area, mono);
    // Leaves the device context unmapped for whatever its owner draws next.
    dc.SetDeviceOrigin(0, 0);
    dc.SetUserScale(1, 1);
}

}  // namespace

// ------------------------------------------------------------------ canvas

wxBEGIN_EVENT_TABLE(zvCanvas, wxScrolledWindow)
    EVT_COMMAND_RANGE(1, 999999, wxEVT_MENU, zvCanvas::OnCommand)
    EVT_PAINT(zvCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(zvCanvas::OnEraseBackground)
    EVT_SIZE(zvCanvas::OnSize)
    EVT_MOUSE_EVENTS(zvCanvas::OnMouseEvent)
    EVT_KEY_DOWN(zvCanvas::OnKeyDown)
    EVT_KEY_UP(zvCanvas::OnKeyUp)
wxEND_EVENT_TABLE()

zvCanvas::zvCanvas(wxWindow* parent, int width, int height, int x, int y)
    : wxScrolledWindow(parent, wxID_ANY, wxPoint(x, y), wxSize(width, height), 0)
{
    Setup(width, height);
}

zvCanvas::zvCanvas(wxPanel* parent, int width, int height, int x, int y)
    : wxScrolledWindow(parent, wxID_ANY, wxPoint(x, y), wxSize(width, height), 0)
{
    Setup(width, height);
}

zvCanvas::zvCanvas(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxScrolledWindow(parent, id, pos, size, style)
{
    Setup(size.x, size.y);
}

// Returns the canvas behind a window pointer, or null if the window is none or has been destroyed.
zvCanvas* zvCanvas::FromWindow(const wxWindow* w)
{
    const auto it = LiveCanvases().find(w);
    return it == LiveCanvases().end() ? nullptr : it->second;
}

// Shared by the constructors and Init. Running it again writes the same registry key, so a second
// call only resets size and zoom.
void zvCanvas::Setup(int width, int height)
{
    // The key is the address as a wxWindow, the type FromWindow searches with.
    LiveCanvases()[static_cast<wxWindow*>(this)] = this;
    area = RectT<int>(0, 0, width, height);
    zoomX = zoomY = 1;
    SetBackgroundColour(*wxWHITE);
    // Tells the toolkit not to erase the background itself, which would flicker; in return OnPaint
    // has to cover the whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void zvCanvas::Init(wxWindow*, int width, int height) { Setup(width, height); }

// Owned widgets are deleted, the others are only cut loose and live on with their owner.
zvCanvas::~zvCanvas()
{
    rotation.reset();
    LiveCanvases().erase(static_cast<wxWindow*>(this));
    tool.reset();
    std::vector<Entry> gone;
    // The list is emptied and the pointers cleared before the first delete, so that a call back
    // into this canvas finds no half-destroyed widget.
    gone.swap(entries);
    maximised = current = nullptr;
    for (Entry& e : gone) {
        // A widget destroyed elsewhere may still be listed; touching or deleting it again would be
        // undefined.
        if (!zvIsLiveWidget(e.widget)) continue;
        e.widget->GetCanvasLink().canvas = nullptr;
        if (e.owned) delete e.widget;
    }
}

// Adds a widget at the given fractions of the canvas, measured from the upper left corner. It
// refuses null and a widget that already sits in a canvas. With owned set, the canvas deletes the
// widget later. The first widget inserted becomes the current one.
bool zvCanvas::InsertWidget(zvZentavisW* w, bool owned, float x1, float y1, float x2, float y2)
{
    if (!w) return false;
    if (w->GetCanvasLink().canvas) return false;
    // New entries go to the front, so where widgets overlap GetWidget finds the newest first.
    entries.insert(entries.begin(), Entry{w, nextWidgetId++, owned});
    if (!current) current = w;
    // An empty or reversed rectangle stands for the whole canvas.
    if (x1 >= x2 || y1 >= y2) {
        x1 = y1 = 0;
        x2 = y2 = 1;
    }
    w->GetCanvasLink().canvas = this;
    w->GetCanvasLink().fractions = RectT<double>(x1, y1, x2, y2);
    w->errorParent = GetParent();
    return true;
}

// Layouts 1 to 4 are the quarters, row by row from the upper left: 2 covers x from 0.5 to 1 and y
// from 0 to 0.5. Other values give the whole canvas.
bool zvCanvas::InsertWidget(zvZentavisW* w, bool owned, int layout)
{
    switch (layout) {
    case 1: return InsertWidget(w, owned, 0.f, 0.f, 0.5f, 0.5f);
    case 2: return InsertWidget(w, owned, 0.5f, 0.f, 1.f, 0.5f);
    case 3: return InsertWidget(w, owned, 0.f, 0.5f, 0.5f, 1.f);
    case 4: return InsertWidget(w, owned, 0.5f, 0.5f, 1.f, 1.f);
    default: return InsertWidget(w, owned, 0.f, 0.f, 1.f, 1.f);
    }
}

// Takes a widget out and deletes it if the canvas owns it, so the caller must not use an owned
// widget afterwards. The canvas's own pointers are cleared first. It returns false if the widget
// was not listed.
bool zvCanvas::RemoveWidget(zvZentavisW* w)
{
    if (!w) return false;
    if (current == w) current = nullptr;
    if (maximised == w) maximised = nullptr;
    if (tool && tool->widget == w) tool->widget = nullptr;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->widget != w) continue;
        const bool owned = it->owned;
        // The entry goes before the widget does, so the list never holds a deleted pointer.
        entries.erase(it);
        if (owned)
            delete w;
        else
            w->GetCanvasLink().canvas = nullptr;
        Refresh(true);
        return true;
    }
    if (zvIsLiveWidget(w) && w->GetCanvasLink().canvas == this) w->GetCanvasLink().canvas = nullptr;
    return false;
}

// Drops each reference to a widget without deleting it. The pointer is only compared, never
// followed, so the call also works while the widget is being destroyed.
void zvCanvas::ForgetWidget(const zvZentavisW* w)
{
    if (current == w) current = nullptr;
    if (maximised == w) maximised = nullptr;
    if (tool && tool->widget == w) tool->widget = nullptr;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->widget == w) {
            entries.erase(it);
            break;
        }
    Refresh(true);
}

// Finds the widget under a window position, or null. Edges belong to nobody: on a canvas 800 wide
// x = 400 is 0.5 and hits neither the left nor the right half. A maximised widget covers
// everything.
zvZentavisW* zvCanvas::GetWidget(int x, int y) const
{
    if (maximised) return maximised;
    const double wdt = area.x2 - area.x1, hgt = area.y2 - area.y1;
    if (wdt <= 0 || hgt <= 0) return nullptr;
    const double fx = x / wdt, fy = y / hgt;
    for (const Entry& e : entries) {
        const RectT<double>& f = e.widget->GetCanvasLink().fractions;
        if (f.x1 < fx && fx < f.x2 && f.y1 < fy && fy < f.y2) return e.widget;
    }
    return nullptr;
}

void zvCanvas::SetCurWidget(int x, int y)
{
    if (maximised) {
        current = maximised;
        return;
    }
    // A point beside all widgets leaves the current one as it is.
    if (zvZentavisW* w = GetWidget(x, y)) current = w;
}

// Takes over the tool and deletes the one before it; null goes back to normal handling. While a
// tool is set, mouse and key events go to it alone.
void zvCanvas::setUiTool(zvCanvasUITool* t)
{
    tool.reset(t);
    SetCursor(wxCursor(wxCURSOR_ARROW));
    if (tool) SetCursor(tool->Cursor());
    RefreshOverlay();
}

// Factors below 1 are raised to 1. The area is fitted to the client size here as well, which is
// why OnSize calls this with the zoom unchanged.
void zvCanvas::SetZoom(float zx, float zy)
{
    zoomX = zx < 1 ? 1 : zx;
    zoomY = zy < 1 ? 1 : zy;
    const wxSize s = GetClientSize();
    area = RectT<int>(area.x1, area.y1, s.x, s.y);
    Refresh(true);
}

// --------------------------------------------------------------- painting

void zvCanvas::PaintWidget(wxDC* dc, zvZentavisW* w, RectT<int> paintArea, const RectT<double>& f, bool mono)
{
    // a widget squeezed to nothing (a pane closed by its sash) has no
    // picture: a zero scale is no mapping a device context can invert
    if (!(f.x2 > f.x1) || !(f.y2 > f.y1)) return;
    // Black and white holds for this one painting: the flag is turned off again so that the next
    // one on the screen is in colour.
    w->GetDC().mono = mono;
    w->SetupDC(dc, paintArea, f);
    w->DoPaint(dc);
    w->GetDC().mono = false;
    // The next widget sets up its own mapping and has to start from an unmapped context.
    dc->SetDeviceOrigin(0, 0);
    dc->SetUserScale(1, 1);
}

// Paints the widgets into any device context, for the screen as well as for print and export. A
// maximised widget gets the whole area and the others are left out.
void zvCanvas::DoPaint(wxDC* dc, RectT<int> paintArea, bool mono)
{
    if (closing || !dc) return;
    if (maximised) {
        if (zvIsLiveWidget(maximised)) PaintWidget(dc, maximised, paintArea, RectT<double>(0, 0, 1, 1), mono);
        return;
    }
    for (const Entry& e : entries) {
        if (!zvIsLiveWidget(e.widget)) continue;  // destroyed behind the canvas's back
        if (e.widget->GetCanvasLink().canvas != this) {
            // An entry whose widget points to another canvas ends the painting, since the list can
            // no longer be relied on.
            zvError("widget registration has been corrupted!", zvGetMessageParent());
            return;
        }
        PaintWidget(dc, e.widget, paintArea, e.widget->GetCanvasLink().fractions, mono);
    }
}

// Draws what changes with the pointer: crosshairs, the annotation being dragged, the tool's
// overlay and the rotation preview. Each part maps the context to its widget first and unmaps it
// afterwards, so the parts do not depend on each other.
void zvCanvas::PaintOverlays(wxDC& dc)
{
    const RectT<int> a(0, 0, area.x2 - area.x1, area.y2 - area.y1);
    auto overlayOf = [&](zvZentavisW* w, const RectT<double>& f) {
        if (!w->crosshair.shown) return;
        w->SetupDC(&dc, a, f);
        w->PaintCrosshair(dc);
        dc.SetDeviceOrigin(0, 0);
        dc.SetUserScale(1, 1);
    };
    if (maximised) {
        if (zvIsLiveWidget(maximised)) overlayOf(maximised, RectT<double>(0, 0, 1, 1));
    } else {
        for (const Entry& e : entries)
            if (zvIsLiveWidget(e.widget)) overlayOf(e.widget, e.widget->GetCanvasLink().fractions);
    }
    if (annotDrag && current && zvIsLiveWidget(current)) {
        current->SetupDC(&dc, a, maximised ? RectT<double>(0, 0, 1, 1) : current->GetCanvasLink().fractions);
        PaintRubberBand(dc);
        dc.SetDeviceOrigin(0, 0);
        dc.SetUserScale(1, 1);
    }
    if (tool && tool->widget && zvIsLiveWidget(tool->widget)) {
        tool->widget->SetupDC(&dc, a, maximised ? RectT<double>(0, 0, 1, 1) : tool->widget->GetCanvasLink().fractions);
        tool->PaintOverlay(dc);
        dc.SetDeviceOrigin(0, 0);
        dc.SetUserScale(1, 1);
    }
    if (rotation && current && zvIsLiveWidget(current)) {
        current->SetupDC(&dc, a, maximised ? RectT<double>(0, 0, 1, 1) : current->GetCanvasLink().fractions);
        zrSetRasterOp(dc, wxCOPY);
        dc.SetPen(*wxBLACK_PEN);
        // With no positions and the last argument true this draws the preview from the angles kept
        // in the state; AdvanceRotation makes the matching call that moves them.
        zvRotateDrag(*rotation, &dc, current, nullptr, nullptr, rotShift, true);
        dc.SetDeviceOrigin(0, 0);
        dc.SetUserScale(1, 1);
    }
    PaintOverlayExtras(dc);
}

// Paints widgets and overlays straight into the given context, without the back buffer.
void zvCanvas::PaintAll(wxDC& dc)
{
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DoPaint(&dc, area, false);
    PaintOverlays(dc);
}

// Asks for a paint that reuses the back buffer. It suits only changes to overlays; a changed
// widget would keep its old picture.
void zvCanvas::RefreshOverlay()
{
    overlayOnly = true;
    Refresh(false);
}

void zvCanvas::OnPaint(wxPaintEvent&)
{
    // The toolkit needs this object in each paint handler, even when nothing is drawn; without it
    // the window can stay marked as unpainted.
    wxPaintDC pdc(this);
    const bool onlyOverlay = overlayOnly;
    // Cleared before the early returns, so that the request counts for one paint only.
    overlayOnly = false;
    if (closing) return;
    const wxSize s = GetClientSize();
    if (s.x <= 0 || s.y <= 0) return;
    // The widgets are played into the canvas's own back buffer; overlays
    // are drawn over a copy of it, so that moving them never replays a list.
    if (!backBmp.IsOk() || backBmp.GetWidth() < s.x || backBmp.GetHeight() < s.y) {
        // The 50 spare pixels let a window grow a little without a new bitmap: one made for 800 by
        // 600 still serves 840 by 640. A new bitmap has no defined contents, so it must be filled
        // first.
        backBmp = wxBitmap(s.x + 50, s.y + 50);
        backBufferStale = true;
    }
    wxMemoryDC mem(backBmp);
    // A stale buffer is redrawn even when only an overlay refresh was asked for. Code that changes
    // a picture can set the flag and need not care about a pending overlay request.
    if (!onlyOverlay || backBufferStale) {
        mem.DestroyClippingRegion();
        mem.SetBackground(*wxWHITE_BRUSH);
        mem.Clear();
        DoPaint(&mem, area, false);
        mem.SetDeviceOrigin(0, 0);
        mem.SetUserScale(1, 1);
        backBufferStale = false;
    }
    pdc.Blit(0, 0, s.x, s.y, &mem, 0, 0, wxCOPY);
    // The bitmap is released here because it can be selected into one context at a time.
    mem.SelectObject(wxNullBitmap);
    PaintOverlays(pdc);
}

void zvCanvas::OnSize(wxSizeEvent& e)
{
    SetZoom(float(zoomX), float(zoomY));
    // The widgets scale with the window, so a copy of the old buffer would have the wrong size.
    backBufferStale = true;
    e.Skip();
}

// ---------------------------------------------------------------- commands

void zvCanvas::OnCommand(wxCommandEvent& e)
{
    // The canvas has the first say, then the current widget; what neither handles goes on to the
    // parent windows.
    if (DoCommand(e.GetId())) return;
    if (current && zvIsLiveWidget(current) && current->DoCommand(e.GetId())) return;
    e.Skip();
}

// Returns whether the id was one of the canvas's own. The frame calls this too, so a command works
// from the menu bar and the popup menu alike.
bool zvCanvas::DoCommand(int id)
{
    switch (id) {
    case 11002: CmZVPrint(); return true;
    case 11003: CmZVPrintSetup(); return true;
    case 11006: CmZVAddText(); return true;
    case 11007: CmZVAddLine(); return true;
    case 11008: CmZVAddArrow(); return true;
    case 11009: CmZVUndo(); return true;
    case 11011: CmZVOptions(); return true;
    case 11017: CmZVExport(); return true;
    case 11036: CmZVMaximiseWidget(); return true;
    default: return false;
    }
}

// Asks for the settings and prints only if the dialog returns 1; the other overload prints without
// asking.
void zvCanvas::CmZVPrint()
{
    int xSize = 0, ySize = 0, xOffset = 0, yOffset = 0, colourMode = 0;
    bool eject = true, verticalStack = false;
    if (PrintDlgFunc(GetParent(), &xSize, &ySize, &xOffset, &yOffset, &colourMode, &eject, &verticalStack) != 1)
        return;
    CmZVPrint(xSize, ySize, xOffset, yOffset, colourMode, eject, verticalStack);
    zrReportOutputFailure();
}

void zvCanvas::CmZVPrint(int xSize, int ySize, int xOffset, int yOffset, int colourMode, bool eject,
                         bool verticalStack)
{
    DoPrint(PaintCanvasEntry, this, xSize, ySize, xOffset, yOffset, colourMode, eject, verticalStack);
}

void zvCanvas::CmZVExport()
{
    ZRString file;
    int format = 0, colourMode = 0, width = 0, height = 0;
    bool toFile = true;
    if (ExportDlgFunc(GetParent(), file, &format, &colourMode, &width, &height, &toFile) != 1) return;
    CmZVExport(static_cast<const char*>(file), format, colourMode, width, height, toFile);
    zrReportOutputFailure();
}

void zvCanvas::CmZVExport(const char* file, int format, int colourMode, int width, int height, bool toFile)
{
    // Export paints through the same entry as printing.
    DoExport(PaintCanvasEntry, this, file, format, colourMode, width, height, toFile);
}

// Takes back the last annotation, one level deep. If the list ended at 1200 and the annotation
// took it to 1260, the mark is 1200 and the end goes back there. A mark of 0 means nothing to
// undo; one beyond the end no longer fits the list and is ignored.
void zvCanvas::CmZVUndo()
{
    if (!current || !zvIsLiveWidget(current)) return;
    zvPrimData* list = current->GetList();
    if (list->undoMark == 0 || list->undoMark > list->end) return;
    // The annotation's records are dropped and the widget repainted from
    // what is left: the picture is the one before the annotation, whatever
    // lay under it.
    list->end = list->cursor = list->undoMark;
    list->undoMark = 0;
    Refresh(true);
}

// Switches between one widget filling the canvas and all of them in their places. The popup menu
// item changes its text along with it.
void zvCanvas::CmZVMaximiseWidget()
{
    if (maximised) {
        if (zvIsLiveWidget(maximised) && maximised->GetPopupMenu())
            if (wxMenuItem* it = maximised->GetPopupMenu()->FindItem(11036)) it->SetItemLabel("&Maximise");
        maximised = nullptr;
    } else if (current) {
        maximised = current;
        if (maximised->GetPopupMenu())
            if (wxMenuItem* it = maximised->GetPopupMenu()->FindItem(11036)) it->SetItemLabel(zvRestoreSizeLabel);
    }
    Refresh(true);
}

namespace {

// The draw options of one widget: its pen (the first ten palette colours),
// text size and stroke font.
class DrawOptionsDialog : public DDialog {
public:
    // The dialog edits copies held in its members; the widget changes only when CmZVOptions
    // applies them.
    DrawOptionsDialog(wxWindow* parent, int pen0, int size0, int font0)
        : DDialog(parent, "IDD_ZVOPTIONS", 1), pen(pen0), size(size0), font(font0)
    {
        DConnect(pen, "IDC_ZVPEN");
        DConnect(size, "IDC_ZVSIZE");
        static const char* fonts[4] = {"simplex", "sans serif", "serif", "triplex"};
        DConnect(font, "IDC_ZVFONT", 4, const_cast<char**>(fonts));
    }
    int pen, size, font;
};

}  // namespace

void zvCanvas::CmZVOptions()
{
    if (!current || !zvIsLiveWidget(current)) return;
    zvDC& d = current->GetDC();
    // The dialog offers pens 0 to 9, so a current pen of 12 is shown as 9. The comparison below
    // uses this limited value: accepting the dialog unchanged keeps pen 12.
    const int pen0 = d.curPen < 0 ? 0 : (d.curPen > 9 ? 9 : d.curPen);
    DrawOptionsDialog* dlg = new DrawOptionsDialog(GetParent(), pen0, d.size, d.font);
    if (dlg->DoExecute() != 1) return;
    if (dlg->pen != pen0 && dlg->pen >= 0 && dlg->pen <= 9) current->SelectPen(dlg->pen);
    if (dlg->font != d.font || dlg->size != d.size) {
        const int font = dlg->font < 0 ? 0 : (dlg->font > 3 ? 3 : dlg->font);
        const int size = dlg->size < 1 ? 1 : (dlg->size > 10000 ? 10000 : dlg->size);
        // The angle is stored in sixteenths of a degree, so 1440 is passed on as 90.
        current->SetTextStyle(font, d.angle16 / 16.0f, float(size), d.textFlags);
    }
    Refresh(true);
}

// ------------------------------------------------------------ mouse, keys

void zvCanvas::OnMouseEvent(wxMouseEvent& e)
{
    // Without a live current widget there are no world units to convert the pointer to.
    if (entries.empty() || !current || !zvIsLiveWidget(current)) {
        e.Skip();
        return;
    }
    if (tool) {
        tool->OnMouse(e);
        return;
    }
    const wxPoint p = e.GetPosition();
    // world units of the current widget under the pointer
    const RectT<double> f = maximised ? RectT<double>(0, 0, 1, 1) : current->GetCanvasLink().fractions;
    // Converted with the mapping of the widget that was current before this event; a click that
    // selects another one does not convert it again.
    lastPointer = current->ToWorld(p, area.x2 - area.x1, area.y2 - area.y1, f);
    // The cursor under the pointer shows what a press would do: a rotation cursor over a 3-D
    // chart, otherwise the arrow. An armed annotation or a running rotation keeps its own cursor.
    if (!annotKind && !rotation) {
        if (zvZentavisW* hover = GetWidget(p.x, p.y)) {
            zvArrayW* arr = ArrayOf(hover);
            if (!e.Dragging()) {
                if (arr && !IsFlat(arr))
                    SetCursor(RotateCursor(e.ShiftDown()));
                else if (zvArrowCursor())
                    SetCursor(*zvArrowCursor());
            }
        }
    }
    if (e.Moving() && current->crosshair.shown) MoveCrosshair(*current, lastPointer.x, lastPointer.y);
    if (e.LeftDown()) {
        zvZentavisW* under = GetWidget(p.x, p.y);
        if (under && under != current) {
            SetCurWidget(p.x, p.y);
            if (zvFrame* fr = dynamic_cast<zvFrame*>(GetParent())) {
                // The menu bar belongs to the widget, so the old one is detached before the newly
                // selected widget's bar is put in.
                fr->SetMenuBar(nullptr);
                current->CreateMenus();
                fr->SetMenuBar(current->GetMenuBar());
                zrAnswerMenuBarBesideModal(current->GetMenuBar());
            }
        } else if (under == current && annotKind) {
            // Both ends start at the press, so a line has a defined shape before the first move.
            anchor = pointer = lastPointer;
            // With the mouse captured, the release arrives even outside the window; otherwise the
            // drag could stay open.
            if (!HasCapture()) CaptureMouse();
            annotDrag = true;
            RefreshOverlay();
        } else if (under == current && !ArrayOf(current)) {
            current->OnLeftDown(lastPointer);
        }
        if (!annotKind && under) {
            // current may have changed just above, so one press both selects a 3-D chart and
            // starts turning it.
            zvArrayW* arr = ArrayOf(current);
            if (arr && !IsFlat(arr)) StartRotation(p, e.ShiftDown());
        }
    } else if (e.LeftUp()) {
        // The capture is given back before the annotation is recorded or the chart replotted.
        if (HasCapture()) ReleaseMouse();
        if (annotDrag) RecordAnnotation(lastPointer);
        if (rotation) EndRotation();
        if (zvArrowCursor()) SetCursor(*zvArrowCursor());
    } else if (e.Dragging() && e.LeftIsDown() && annotDrag) {
        pointer = lastPointer;
        RefreshOverlay();
    } else if (e.Dragging() && e.LeftIsDown() && rotation) {
        rotShift = e.ShiftDown();
        AdvanceRotation(p);
        SetCursor(RotateCursor(rotShift));
    } else if (e.RightDown()) {
        // Selects first, so that the menu is that of the widget under the pointer.
        SetCurWidget(p.x, p.y);
        current->CreateMenus();
        // A plot opened from a modal dialog is worked while the dialog waits.
        zrAnswerMenuBesideModal(current->GetPopupMenu());
        if (current->GetPopupMenu()) PopupMenu(current->GetPopupMenu(), p);
    }
    // Lets the toolkit do its own part, such as giving the window the focus on a click.
    e.Skip();
}

// ------------------------------------------------------------ annotations

void zvCanvas::CmZVAddLine()
{
    // Only arms the mode: 1 is a line, 2 an arrow, 3 a text. The next press on the current widget
    // starts the drag, and RecordAnnotation draws the result and sets the mode back to 0.
    annotKind = 1;
    if (zvCrossCursor()) SetCursor(*zvCrossCursor());
}

void zvCanvas::CmZVAddArrow()
{
    annotKind = 2;
    if (zvCrossCursor()) SetCursor(*zvCrossCursor());
}

void zvCanvas::CmZVAddText()
{
    if (!current || !zvIsLiveWidget(current)) return;
    // Room for 50 bytes and the terminator. The last text entered is offered again.
    char buffer[51];
    std::snprintf(buffer, sizeof buffer, "%s", textBuffer.c_str());
    if (zvInputBox(GetParent(), "Zentavis", "\n\n\nEnter your text", buffer, int(sizeof buffer)) != 1) return;
    textBuffer = buffer;
    zvDC& d = current->GetDC();
    // Text is measured in a state shared by all widgets. If it is not this widget's, its style is
    // set first, or the rectangle shown during the drag would have another font's size. If that
    // fails, the mode is not armed.
    if (zvTextStateDiffers(d)) {
        d.SetTextStyle();
        if (zvErrorRaised) return;
    }
    textWidth = zvTextWidth(textBuffer.c_str(), current->aspect);
    textHeight = zvTextHeight(textBuffer.c_str());
    annotKind = 3;
    if (zvCrossCursor()) SetCursor(*zvCrossCursor());
}

// Draws the two strokes of an arrow head at (x1, y1). They are the direction back to the start
// turned about 35 degrees either way (0.7 is the tangent) and scaled to size * worldHeight / 1000.
// From (0, 0) to (100, 0) with size 20, height 1000 and aspect 1, the strokes join (83, 11), (100,
// 0) and (83, -11).
void zvArrowHead(zvZentavisW& w, int x0, int y0, int x1, int y1)
{
    const float a = w.aspect;
    const int s = w.GetDC().size;
    const int H = w.worldHeight;
    const int m = int((x0 - x1) * a);
    const int d = y0 - y1;
    const float u = float(m + 0.7 * d), v = float(d - 0.7 * m);
    const float len = std::sqrt(u * u + v * v);
    // A line without length has no direction and gets no head.
    if (len == 0 || a == 0) return;
    const float k = float(s) / len * float(H) / 1000.0f;
    w.MoveToW(int(x1 + k * u / a), int(y1 + k * v));
    w.LineToW(x1, y1);
    w.LineToW(int(x1 + (m - 0.7 * d) * k / a), int(y1 + (d + 0.7 * m) * k));
}

void zvCanvas::RecordAnnotation(const PointT<int>& end)
{
    const int kind = annotKind;
    // The mode ends before the widget is checked, so a failed annotation does not stay armed.
    annotDrag = false;
    annotKind = 0;
    pointer = end;
    if (!current || !zvIsLiveWidget(current)) return;
    zvZentavisW& w = *current;
    {
        // The block limits the life of this context: it is gone before the refresh is asked for.
        zvClientDC cdc(&w, true);
        zvPrimData* list = w.GetList();
        // the annotation's records start here: Undo drops them all
        list->undoMark = list->end;
        w.SelectPen(w.GetDC().curPen);
        if (kind == 1 || kind == 2) {
            w.MoveToW(anchor.x, anchor.y);
            w.LineToW(end.x, end.y);
            if (kind == 2) zvArrowHead(w, anchor.x, anchor.y, end.x, end.y);
        } else if (kind == 3) {
            w.TextAlign(0, 0);
            zvDC& d = w.GetDC();
            // The text is written level, as the rectangle shown during the drag was.
            if (d.angle16 != 0) w.SetTextStyle(d.font, 0, float(d.size), d.textFlags);
            w.OutTextXY(end.x, end.y, textBuffer.c_str());
        }
        // an empty list could not record: nothing to undo
        if (list->undoMark >= list->end) list->undoMark = 0;
    }
    // The widget's list has grown, so the back buffer no longer shows all of it.
    backBufferStale = true;
    Refresh(false);
}

void zvCanvas::PaintRubberBand(wxDC& d)
{
    // The points are mapped by hand and drawn at scale 1, so the dotted line stays one pixel wide:
    // with origin 100 and scale 0.5, x = 40 is drawn at 120. The mapping is put back at the end.
    double sx = 1, sy = 1;
    d.GetUserScale(&sx, &sy);
    const wxPoint o = d.GetDeviceOrigin();
    d.SetUserScale(1, 1);
    d.SetDeviceOrigin(0, 0);
    auto X = [&](int x) { return int(o.x + x * sx); };
    auto Y = [&](int y) { return int(o.y + y * sy); };
    zrSetRasterOp(d, wxCOPY);
    d.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
    d.SetBrush(*wxTRANSPARENT_BRUSH);
    if (annotKind == 3) {
        // The text hangs up and to the right of the pointer, where RecordAnnotation will write it.
        const int x1 = X(pointer.x), y1 = Y(pointer.y - textHeight);
        const int x2 = X(pointer.x + textWidth), y2 = Y(pointer.y);
        d.DrawRectangle(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
    } else {
        d.DrawLine(X(anchor.x), Y(anchor.y), X(pointer.x), Y(pointer.y));
    }
    d.SetUserScale(sx, sy);
    d.SetDeviceOrigin(o.x, o.y);
}

// A tool keeps the key to itself. Otherwise an array chart reacts to Shift, and the key goes on to
// the toolkit.
void zvCanvas::OnKeyDown(wxKeyEvent& e)
{
    if (tool) {
        tool->OnKeyDown(e);
        return;
    }
    if (ArrayOf(current)) OnShiftRotate(e);
    e.Skip();
}

void zvCanvas::OnKeyUp(wxKeyEvent& e)
{
    if (tool) {
        tool->OnKeyUp(e);
        return;
    }
    // Letting go of Shift changes the drag mode back, so the release is handled like the press.
    if (ArrayOf(current)) OnShiftRotate(e);
    e.Skip();
}

// ---------------------------------------------------------- rotation drags

void zvCanvas::StartRotation(const wxPoint& p, bool shift)
{
    // The drag works on angles of its own, copied from the chart; the chart keeps its view until
    // EndRotation.
    zvArrayW* arr = ArrayOf(current);
    if (!arr) return;
    rotation.reset(new zvRotationState);
    rotation->angle1 = arr->thetax;
    rotation->angle2 = arr->thetay;
    rotation->angle3 = arr->thetaz;
    rotPointer = p;
    rotShift = shift;
    if (!HasCapture()) CaptureMouse();
    SetCursor(RotateCursor(shift));
    // A first step of no distance brings up the preview at once.
    AdvanceRotation(p);
}

void zvCanvas::AdvanceRotation(const wxPoint& to)
{
    if (!rotation || !current || !zvIsLiveWidget(current)) return;
    // the drag is measured on a device context mapped onto the widget as
    // the screen shows it; the preview itself is an overlay of the paint
    wxBitmap scratch(1, 1);
    wxMemoryDC md(scratch);
    current->SetupDC(&md, RectT<int>(0, 0, area.x2 - area.x1, area.y2 - area.y1),
                     maximised ? RectT<double>(0, 0, 1, 1) : current->GetCanvasLink().fractions);
    // Each step covers only the way since the last one, so rotPointer has to move on after the
    // call.
    const int a[2] = {rotPointer.x, rotPointer.y}, b[2] = {to.x, to.y};
    zvRotateDrag(*rotation, &md, current, a, b, rotShift, false);
    md.SelectObject(wxNullBitmap);
    rotPointer = to;
    RefreshOverlay();
}

void zvCanvas::EndRotation()
{
    // The state leaves the member first, so a paint from here on draws no preview.
    std::unique_ptr<zvRotationState> s(rotation.release());
    zvArrayW* arr = ArrayOf(current);
    if (!s || !arr) return;
    arr->ViewPoint3D(float(s->angle1), float(s->angle2), float(s->angle3));
    if (zvArrayCfg* c = arr->GetCfg()) {
        // The configuration gets the new view before the chart is replotted, so that both hold the
        // same angles.
        c->thetax = arr->thetax;
        c->thetay = arr->thetay;
        c->thetaz = arr->thetaz;
        c->xside3d = arr->xside3d;
        c->yside3d = arr->yside3d;
        c->zside3d = arr->zside3d;
    }
    arr->CmPlot(1, -1, true);
    if (zvArrowCursor()) SetCursor(*zvArrowCursor());
    backBufferStale = true;
    Refresh(false);
}

// Pressing or releasing Shift changes the mode in the middle of a drag without a mouse move: the
// pointer position is fetched and the preview redrawn. With no drag running only the cursor
// changes.
void zvCanvas::OnShiftRotate(wxKeyEvent& e)
{
    zvArrayW* arr = ArrayOf(current);
    if (!arr) return;
    if (rotation) {
        rotShift = e.ShiftDown();
        SetCursor(RotateCursor(rotShift));
        const wxPoint at = ScreenToClient(wxGetMousePosition());
        AdvanceRotation(at);
    } else if (arr->GetCfg() && arr->GetCfg()->type3d != 4) {
        SetCursor(RotateCursor(e.ShiftDown()));
    }
}

// ------------------------------------------------------------- crosshair

void zvZentavisW::PaintCrosshair(wxDC& d) const
{
    const zvCrosshair& c = crosshair;
    if (!c.shown) return;
    zrSetRasterOp(d, wxCOPY);
    d.SetPen(wxPen(wxColour(c.colour.red, c.colour.green, c.colour.blue), 1));
    // the points are mapped here: the device context draws at scale 1 so
    // that the lines stay one pixel wide
    double sx = 1, sy = 1;
    d.GetUserScale(&sx, &sy);
    wxPoint o = d.GetDeviceOrigin();
    d.SetUserScale(1, 1);
    d.SetDeviceOrigin(0, 0);
    auto X = [&](int x) { return int(o.x + x * sx); };
    auto Y = [&](int y) { return int(o.y + y * sy); };
    // A coordinate of -1 means that line is hidden; each of the two can be hidden on its own.
    if (c.x0 != -1) d.DrawLine(X(c.x0), Y(c.top), X(c.x0), Y(c.bottom));
    if (c.y0 != -1) d.DrawLine(X(c.left), Y(c.y0), X(c.right), Y(c.y0));
    d.SetUserScale(sx, sy);
    d.SetDeviceOrigin(o.x, o.y);
}

// Moves the crosshair to a point in world units. A line whose coordinate is not strictly inside
// its limits is hidden: with limits 100 and 500, 300 is shown and 100 is not. If nothing changes
// no paint is asked for, and otherwise only the overlays are redrawn.
void MoveCrosshair(zvZentavisW& w, int x, int y)
{
    zvCrosshair& c = w.crosshair;
    const int ox = c.x0, oy = c.y0;
    c.x0 = (c.xLo < x && x < c.xHi) ? x : -1;
    c.y0 = (c.yLo < y && y < c.yHi) ? y : -1;
    if (c.x0 == ox && c.y0 == oy) return;
    if (zvCanvas* cv = zvCanvas::FromWindow(w.GetCanvasLink().canvas)) cv->RefreshOverlay();
}

// ------------------------------------------------------------------ frame

wxBEGIN_EVENT_TABLE(zvFrame, wxFrame)
    EVT_CLOSE(zvFrame::OnCloseWindow)
    EVT_COMMAND_RANGE(11002, 11100, wxEVT_MENU, zvFrame::OnMenuCommand)
wxEND_EVENT_TABLE()

zvFrame::zvFrame() { LiveFrames().insert(this); }

zvFrame::zvFrame(wxWindow* parent, const char* title, int width, int height, bool suggestPosition)
{
    LiveFrames().insert(this);
    OpenWindow(parent, title, width, height, suggestPosition);
}

// Takes the frame out of the registry and lets go of the widgets in a fixed order.
zvFrame::~zvFrame()
{
    LiveFrames().erase(this);
    // The boxes and dialogs of the charts take their parent from here: never
    // a frame that has gone.
    if (zvGetMessageParent() == this) zvSetMessageParent(nullptr);
    if (!canvas) return;
    // The menu bar comes from the current widget. It is detached before that widget may be
    // deleted, and so the frame does not delete it as its own either.
    SetMenuBar(nullptr);
    if (zvZentavisW* cur = canvas->GetCurWidget()) canvas->RemoveWidget(cur);
    // the canvas is a child window: the toolkit deletes it with the frame
    canvas = nullptr;
}

bool zvIsLiveFrame(const void* p) { return p && LiveFrames().count(p) != 0; }

bool zvFrame::ValidObject() const { return zvIsLiveFrame(this); }

// Creates the window on the first call; a later one only makes this frame the parent for messages
// again. Without zvinitialise() it reports an error and leaves no window.
void zvFrame::OpenWindow(wxWindow* parent, const char* title, int width, int height, bool suggestPosition)
{
    if (!zvIsInitialised()) {
        zvError("zvinitialise() not called", nullptr);
        return;
    }
    if (!sized) {
        // A width or height below 1 takes the configured default.
        if (width < 1) width = zvp().winx;
        if (height < 1) height = zvp().winy;
        sized = true;
    }
    if (!opened) {
        const wxPoint pos = suggestPosition ? getSuggestedPosition(parent, wxSize(width, height)) : wxDefaultPosition;
        long style = wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN | wxFRAME_NO_TASKBAR;
        // The toolkit allows this style only for a frame that has a parent.
        if (parent) style |= wxFRAME_FLOAT_ON_PARENT;
        Create(parent, wxID_ANY, wxString::FromUTF8(title ? title : ""), pos, wxSize(width, height), style,
               "zvFrame");
        zrClosableOverModal(this);
        canvas = new zvCanvas(this, width, height, -1, -1);
        Show();
        // Paints the empty window now instead of waiting for the event loop.
        Update();
        opened = true;
    }
    zvSetMessageParent(this);
}

// The menus are made before their bar is asked for. The first widget also gives the frame its bar,
// and the test has to come before InsertWidget, which sets the current widget.
void zvFrame::Insert(zvZentavisW* w, bool owned, int layout)
{
    if (!canvas || !w) return;
    w->CreateMenus();
    // Its menus answer even when a modal dialog opened the plot and waits.
    zrAnswerMenuBarBesideModal(w->GetMenuBar());
    if (!canvas->GetCurWidget()) SetMenuBar(w->GetMenuBar());
    canvas->InsertWidget(w, owned, layout);
}

void zvFrame::Remove(zvZentavisW* w)
{
    if (!canvas || !w) return;
    // The bar belongs to the widget, which RemoveWidget may delete.
    if (canvas->GetCurWidget() == w) SetMenuBar(nullptr);
    canvas->RemoveWidget(w);
}

void zvFrame::OnMenuCommand(wxCommandEvent& e)
{
    // Closing is the frame's own command; the rest goes to the canvas and then to the current
    // widget.
    if (e.GetId() == 11004) {
        Close(false);
        return;
    }
    if (!canvas) return;
    if (canvas->DoCommand(e.GetId())) return;
    zvZentavisW* cur = canvas->GetCurWidget();
    if (cur && zvIsLiveWidget(cur)) cur->DoCommand(e.GetId());
}

void zvFrame::OnCloseWindow(wxCloseEvent&)
{
    // Destroy puts off the deletion of the frame, and paint events can still arrive until then;
    // this flag makes the canvas ignore them.
    if (canvas) canvas->closing = true;
    SetMenuBar(nullptr);
    Destroy();
}

// Without a window to stand beside, -1 leaves the position to the system.
wxPoint getSuggestedPosition(wxWindow* window, const wxSize& size)
{
    if (!window) return wxPoint(-1, -1);
    const wxRect r = window->GetScreenRect();
    return getSuggestedScreenPosition(r, size);
}

// Finds the first plot frame directly below a window. The name given in OpenWindow marks it, and
// the registry confirms that the frame is still alive before the cast.
zvFrame* zvGetChildPlot(wxWindow* window)
{
    if (!window) return nullptr;
    for (wxWindow* child : window->GetChildren())
        if (child->GetName() == "zvFrame" && zvIsLiveFrame(child)) return static_cast<zvFrame*>(child);
    return nullptr;
}

// Chooses the parent of a new plot and destroys a plot still open below the window, so the new one
// takes its place. The result can be null, when there is no application or top window.
wxWindow* zvDecidePlotParent(wxWindow* window, bool useTopWindow)
{
    wxWindow* result = window;
    if (useTopWindow) result = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (zvFrame* old = zvGetChildPlot(window)) old->Destroy();
    return result;
}
