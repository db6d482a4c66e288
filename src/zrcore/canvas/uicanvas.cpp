/*
 * Lays out a window of rulers, scroll bars and a drawing area, and paints layers of objects into
 * it. Changes add to one dirty rectangle in user coordinates; RefreshNow composes that part into a
 * back buffer and asks for a paint event, and the paint handler copies the buffer to the screen
 * and draws selection marks and editors on top. Print and export take the same composing path with
 * an outside DC and skip the buffer. A new layout makes the buffer invalid, so the next refresh
 * composes everything. In user coordinates y grows upwards, so y1 of a rectangle is its top.
 */
#include "zrcore/canvas/uicanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/canvas/uicanvaseditors.h"
#include "zrcore/canvas/uicobject.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uidrawoptions.h"
#include "zrcore/canvas/uilayer.h"
#include "zrcore/dialogs/zrprintexport.h"
#include "zrcore/materials/zrgeometry.h"

// ---- scroll bar ----

wxBEGIN_EVENT_TABLE(zrUIScrollBar, wxScrollBar)
    EVT_SET_FOCUS(zrUIScrollBar::OnSetFocus)
wxEND_EVENT_TABLE()

zrUIScrollBar::zrUIScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxScrollBar(parent, id, pos, size, style)
{
}

// Passes the focus on to the parent, so that key events keep reaching the canvas after a click on
// a bar.
void zrUIScrollBar::OnSetFocus(wxFocusEvent&)
{
    if (GetParent()) GetParent()->SetFocus();
}

// ---- ruler event ----

wxIMPLEMENT_DYNAMIC_CLASS(uiRulerEvent, wxEvent);
wxDEFINE_EVENT(EVT_UI_RULER, uiRulerEvent);

// The dynamic class macro above creates events through this constructor.
uiRulerEvent::uiRulerEvent() : wxEvent(0, wxEVT_NULL), x(0), y(0) {}

uiRulerEvent::uiRulerEvent(int id, double xx, double yy) : wxEvent(id, EVT_UI_RULER), x(xx), y(yy) {}

// ---- canvas ----

bool uiCanvas::msInRightClickMenu = false;

// Both scroll bars share OnScroll, which tells them apart by their id.
wxBEGIN_EVENT_TABLE(uiCanvas, wxWindow)
    EVT_PAINT(uiCanvas::OnPaint)
    EVT_SIZE(uiCanvas::OnSize)
    EVT_MOUSE_EVENTS(uiCanvas::OnMouseEventBase)
    EVT_MENU_RANGE(7899, 7999, uiCanvas::OnMenuCommand)
    EVT_COMMAND_SCROLL(UIC_ID_HSCROLL, uiCanvas::OnScroll)
    EVT_COMMAND_SCROLL(UIC_ID_VSCROLL, uiCanvas::OnScroll)
    EVT_BUTTON(UIC_ID_TOOL_BUTTON, uiCanvas::OnToolButtonClick)
    EVT_CHAR(uiCanvas::OnKeyBase)
    EVT_KEY_DOWN(uiCanvas::OnKeyDownBase)
    EVT_KEY_UP(uiCanvas::OnKeyUpBase)
    EVT_ERASE_BACKGROUND(uiCanvas::OnEraseBackground)
wxEND_EVENT_TABLE()

namespace {

// Pixels the dirty area grows by before it is erased and blitted, so that
// antialiased and thick edges are repainted whole.
constexpr int kDirtyMarginPixels = 6;

// Puts the corners in the order x1 <= x2 and y1 >= y2: (5, 0, 1, 9) becomes (1, 9, 5, 0).
void OrderRect(RectT<double>& n)
{
    if (n.x1 > n.x2) std::swap(n.x1, n.x2);
    if (n.y1 < n.y2) std::swap(n.y1, n.y2);
}

wxRect Grown(const wxRect& r, int d) { return wxRect(r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d); }

// Callback for DoPrint and DoExport; user must be the uiCanvas that was passed along with it.
void DrawCanvasForOutput(wxDC& dc, void* user, RectT<int>& area, bool monochrome)
{
    static_cast<uiCanvas*>(user)->DoPaint(&dc, area, monochrome, true, false);
}

}  // namespace

uiCanvas::uiCanvas(wxWindow* parent, const wxPoint& pos, const wxSize& size, long style, bool withToolButton)
    : wxWindow(parent, wxID_ANY, pos, size, style | wxFULL_REPAINT_ON_RESIZE),
      activeLayer(nullptr),
      selectionFocus(nullptr),
      backgroundBrush(wxColour(192, 192, 192), wxBRUSHSTYLE_SOLID),
      rulerBrush(wxColour(192, 192, 192), wxBRUSHSTYLE_SOLID),
      rulers(new uiRulerInfo)
{
    usrRect = RectT<double>(0, 0, 1, 1);
    transform.SetUsrRect(RectT<double>(0, 1, 1, 0));
    // A one-pixel device rectangle keeps the transform's size from being zero until the layout
    // below sets the real one.
    transform.SetDevRect(wxRect(0, 0, 1, 1));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    orderedSelectionEditor = new uiOrderedSelectionEditor;
    scrollHandEditor = new uiScrollHandEditor;
    zoomEditor = new uiZoomEditor;
    if (withToolButton)
        new wxBitmapButton(this, UIC_ID_TOOL_BUTTON, zrGetBitmap("IDB_normal_cursor", zrCoreModule()),
                           wxPoint(size.x - 18, size.y - 18), wxSize(20, 20));
    SetClientSize(size);
    // Set after the first layout, because OnPaint draws nothing while this flag is off.
    paintEnabled = true;
    SetNormalTool();
}

uiCanvas::~uiCanvas()
{
    // The objects go while the editors still exist.
    ClearObjects();
    delete selectionEditor;
    delete orderedSelectionEditor;
    delete scrollHandEditor;
    delete zoomEditor;
    registeredEditors.unalloc();
    delete rulers;
    // A bitmap must not be deleted while it is selected into a DC, so it is taken out first.
    if (memoryDC) memoryDC->SelectObject(wxNullBitmap);
    delete backBuffer;
    delete memoryDC;
}

// Points over rulers, scroll bars or the corners between them do not count as on the canvas.
bool uiCanvas::IsPointOnCanvas(const wxPoint& p) const { return drawingArea.Contains(p); }

// ---- layout ----

void uiCanvas::SetClientSize(const wxSize& size)
{
    // Each ruler lies opposite the scroll bar of the same direction, and the drawing area gets
    // what the four strips leave. The ruler and bar sizes must be set before this call.
    const int width = size.x, height = size.y;
    const int hr = rulers->xRulerHeight, wr = rulers->yRulerWidth;
    const int hs = hScrollHeight, ws = vScrollWidth, b = borderWidth;
    // A window of 500 x 400 with rulers of 20 and bars of 16 pixels leaves 464 x 364. With the
    // horizontal ruler on top the area begins at y = 20 and the bar at 20 + 364 = 384.
    wxRect area(0, 0, width - wr - ws, height - hr - hs);
    wxPoint hbar, vbar;
    // Position 3 puts the horizontal ruler at the bottom and its scroll bar at the top; other
    // values do the reverse.
    if (rulers->xRulerPosition == 3) {
        rulers->xRulerTop = height - hr;
        area.y += hs;
        hbar.y = 0;
        vbar.y = hs;
    } else {
        rulers->xRulerTop = 0;
        area.y += hr;
        hbar.y = area.y + area.height;
        vbar.y = hr;
    }
    // Position 0 puts the vertical ruler on the left and its scroll bar on the right; other values
    // swap them.
    if (rulers->yRulerPosition == 0) {
        rulers->yRulerLeft = 0;
        area.x += wr;
        vbar.x = area.x + area.width;
        hbar.x = wr;
    } else {
        rulers->yRulerLeft = width - wr;
        area.x += ws;
        vbar.x = 0;
        hbar.x = ws;
    }
    drawingArea = area;
    // The cursor marks keep one pixel away from both edges of the ruler strip.
    if (rulers->xRulerPosition == 3) {
        xCursorRow1 = height - hr + 1;
        xCursorRow2 = height - 1;
    } else {
        xCursorRow1 = 1;
        xCursorRow2 = hr - 1;
    }
    if (rulers->yRulerPosition == 0) {
        yCursorCol1 = 1;
        yCursorCol2 = wr - 1;
    } else {
        yCursorCol1 = width - wr + 1;
        yCursorCol2 = width - 1;
    }
    rulers->areaTop = area.y;
    rulers->areaLeft = area.x;
    rulers->areaWidth = area.width;
    rulers->areaHeight = area.height;
    // The transform maps onto the area inside the border, while clipping and blitting use the
    // whole drawing area. It must be set before the zoom code below, which reads the device
    // rectangle back.
    transform.SetDevRect(wxRect(area.x + b, area.y + b, area.width - 2 * b, area.height - 2 * b));

    // Bars are created at the first layout that wants them and merely moved by later ones. The
    // lower bound of 1 keeps a very small window from giving them a zero or negative size.
    if (hScrollOn && !hScrollBar)
        hScrollBar = new zrUIScrollBar(this, UIC_ID_HSCROLL, hbar, wxSize(std::max(area.width, 1), hs), wxSB_HORIZONTAL);
    if (vScrollOn && !vScrollBar)
        vScrollBar = new zrUIScrollBar(this, UIC_ID_VSCROLL, vbar, wxSize(ws, std::max(area.height, 1)), wxSB_VERTICAL);
    if (hScrollBar) {
        hScrollBar->SetCursor(*wxSTANDARD_CURSOR);
        hScrollBar->SetSize(hbar.x, hbar.y, std::max(area.width, 1), std::max(hs, 1), wxSIZE_AUTO);
    }
    if (vScrollBar) {
        vScrollBar->SetCursor(*wxSTANDARD_CURSOR);
        vScrollBar->SetSize(vbar.x, vbar.y, std::max(ws, 1), std::max(area.height, 1), wxSIZE_AUTO);
    }

    const wxRect dev = transform.GetDevRect();
    // A new shape of the drawing shows the zoom asked for whole again.
    if (keepAspect && !DRectIsZeroSize(askedZoomRect)) ShowZoomRect(ToAspect(askedZoomRect));
    // With a fixed scale a resize shows more or less of the drawing instead of stretching it; -1
    // means that no scale has been taken yet.
    if (fixedScale && fixedScaleX != -1.0) {
        const double fx = fixedScaleX, fy = fixedScaleY;
        RectT<double> z = zoomRect;
        // The upper left corner stays put and the extent follows the pixels: at 0.5 units per
        // pixel, a width of 400 pixels shows 200 units.
        z.x2 = z.x1 + dev.width * fx;
        z.y2 = z.y1 - dev.height * fy;
        setZoomRect(z);
        // Written back after setZoomRect, so that the fixed scale is the same after this layout as
        // before it.
        fixedScaleX = fx;
        fixedScaleY = fy;
    }
    if (wxWindow* button = FindWindow(UIC_ID_TOOL_BUTTON))
        button->SetSize(rulers->yRulerLeft + 1, rulers->xRulerTop + 1, 21, 21);
    // The first layout with a fixed scale takes the units per pixel from the zoom shown at that
    // moment, and later layouts keep to them.
    if (fixedScale && fixedScaleX == -1.0) {
        fixedScaleX = std::fabs((zoomRect.x2 - zoomRect.x1) / dev.width);
        fixedScaleY = std::fabs(zoomRect.y1 - zoomRect.y2) / dev.height;
    }
    // Even a buffer that is still large enough holds the picture of the old layout.
    backBufferValid = false;
}

void uiCanvas::OnSize(wxSizeEvent&)
{
    // Lays out first, because Invalidate converts the window rectangle with the transform that the
    // layout has just set.
    SetClientSize(GetClientSize());
    Invalidate();
    Refresh(false);
}

void uiCanvas::ShowScrollBars(bool show)
{
    if (show) return;
    // Zero thickness gives the strips to the drawing area at the next SetClientSize.
    hScrollHeight = 0;
    vScrollWidth = 0;
}

// ---- layers ----

int uiCanvas::AddLayer(uiLayer* layer)
{
    // The layer learns its canvas before it joins the list. The first layer added becomes the
    // active one, and the returned number is the one-based index that getLayer expects.
    layer->setCanvas(this);
    layers.append(layer);
    if (!activeLayer) activeLayer = layer;
    return layers.size();
}

int uiCanvas::AddLayer(int flags) { return AddLayer(new uiLayer(flags)); }

uiLayer& uiCanvas::getLayer(int index) { return *layers[index]; }

void uiCanvas::setActiveLayer(int index) { activeLayer = layers[index]; }

// Returns the one-based index, or -1 when there is no active layer or it is not in the list.
int uiCanvas::getActiveLayerIndex() const
{
    int i = 1;
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next, ++i)
        if (e->value == activeLayer) return i;
    return -1;
}

void uiCanvas::AssociateEditor(UICObjectEditor* editor, zrClassInfo* classInfo)
{
    // One editor per class: a second call for the same class replaces the first.
    editorAssociations[classInfo] = editor;
}

UICObjectEditor* uiCanvas::GetAssociatedEditor(UICObject* object) const
{
    if (!object) return nullptr;
    // Looks up the object's own class and does not try its base classes.
    auto it = editorAssociations.find(object->getClassInfo());
    return it == editorAssociations.end() ? nullptr : it->second;
}

void uiCanvas::UnselectAll()
{
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next) {
        uiLayer* layer = e->value;
        for (List_element<UICObject*>* o = layer->getObjects().first_element(); o; o = o->next) {
            UICObject* obj = o->value;
            if (!obj->IsPartSelected()) continue;
            // The area is taken while the object is still selected, so that it matches what is now
            // on the screen.
            layer->InvalidateRect(obj->getInvalidateRect());
            obj->setSelected(false);
            obj->UnselectParts();
        }
        // Told to each layer's editor, even where no object was selected.
        if (layer->getLayerEditor()) layer->getLayerEditor()->OnEditeeUnset();
    }
    selectionFocus = nullptr;
    if (activeLayer && activeLayer->getActiveObject()) {
        // Must come before the active object is cleared, since the area is asked from that object.
        activeLayer->InvalidateRect(activeLayer->getActiveObject()->getInvalidateRect());
        activeLayer->setActiveObject(nullptr);
    }
    if (activeLayer && activeLayer->getObjectEditor())
        InvalidateRect(activeLayer->getObjectEditor()->getInvalidateRect());
    RefreshNow(false, nullptr);
}

wxMenu* uiCanvas::GetBackgroundRightClickMenu(const PointT<double>&)
{
    // The menu belongs to the background class, so the caller must not delete it.
    return backgroundClass ? &backgroundClass->menu : nullptr;
}

// ---- invalidation ----

void uiCanvas::Invalidate()
{
    // Replaces the dirty rectangle by the whole client area, rulers included.
    const wxSize cs = GetClientSize();
    dirtyRect = transform.ToUsrValidated(wxRect(0, 0, cs.x, cs.y));
}

// Areas add to the dirty rectangle wherever they lie: the device clamp of
// the transform keeps far-away coordinates finite when they are converted.
void uiCanvas::InvalidateRect(const RectT<double>& r)
{
    RectT<double> n = r;
    OrderRect(n);
    zrAccumulateRect(dirtyRect, n);
}

void uiCanvas::InvalidateGrownRect(const RectT<double>& r, int dx, int dy)
{
    // The margin is in pixels, so the rectangle goes to device coordinates and back: dx = 3 turns
    // a width of 10 pixels into 16 at whatever zoom.
    const wxRect d = transform.ToDevValidated(r);
    zrAccumulateRect(dirtyRect, transform.ToUsrValidated(wxRect(d.x - dx, d.y - dy, d.width + 2 * dx, d.height + 2 * dy)));
}

void uiCanvas::InvalidateDevRect(const wxRect& r) { zrAccumulateRect(dirtyRect, transform.ToUsrValidated(r)); }

// A rectangle of zero size stands for nothing to repaint; RefreshNow leaves it so when it is done.
bool uiCanvas::HasDirtyRegions() const { return !DRectIsZeroSize(dirtyRect); }

// ---- painting ----

void uiCanvas::SetClippingRegion(wxDC& dc) { zrClipTo(dc, drawingArea); }

wxMemoryDC* uiCanvas::PrepareMemoryDC()
{
    if (!memoryDC) memoryDC = new wxMemoryDC;
    // The buffer uses window coordinates, so it also covers the rulers left of and above the
    // drawing area, and blits need no offset.
    const int needW = drawingArea.x + drawingArea.width, needH = drawingArea.y + drawingArea.height;
    if (backBuffer && (backBuffer->GetWidth() < needW || backBuffer->GetHeight() < needH)) {
        memoryDC->SelectObject(wxNullBitmap);
        delete backBuffer;
        backBuffer = nullptr;
    }
    if (!backBuffer) {
        // The 50 spare pixels let the window grow a little without a new bitmap: a need of 484
        // gives a width of 534, which serves until more than 534 is needed.
        backBuffer = new wxBitmap(std::max(needW, 0) + 50, std::max(needH, 0) + 50, 24);
        memoryDC->SelectObject(*backBuffer);
        // The new buffer starts in the background colour everywhere.
        memoryDC->SetBackground(backgroundBrush);
        memoryDC->Clear();
        backBufferValid = false;
    }
    return memoryDC;
}

void uiCanvas::ComposeOnto(wxDC& target, const wxRect& grown, bool all)
{
    // Erases the given rectangle, then draws each visible layer. With all set the objects are
    // drawn without the collision test; otherwise those whose area misses the rectangle are left
    // out.
    target.SetBackground(backgroundBrush);
    target.SetBrush(backgroundClass ? backgroundClass->brush : *wxWHITE_BRUSH);
    // Without a pen the erasing rectangle gets no outline.
    target.SetPen(*wxTRANSPARENT_PEN);
    zrSetRasterOp(target, wxCOPY);
    target.DrawRectangle(grown);
    target.SetBrush(*wxBLACK_BRUSH);
    target.SetPen(*wxBLACK_PEN);

    // The options for the hooks before and after painting carry no layer, as these belong to the
    // whole picture.
    uiDrawOptions base(transform, nullptr, target, *this, dirtyRect, matrixStack);
    OnBeforePaint(base);
    // Two more pixels than were erased, so that an object just touching the edge is drawn again
    // too.
    const RectT<double> test = transform.ToUsrValidated(Grown(grown, 2));
    int i = 1;
    for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next, ++i) {
        uiLayer* layer = e->value;
        if (!layer->IsVisible()) continue;
        // Set again for each layer, because drawing an earlier one may have left another raster
        // operation.
        zrSetRasterOp(target, wxCOPY);
        for (List_element<uiLayer*>* f = layers.first_element(); f; f = f->next) {
            uiLayer* other = f->value;
            if (other == layer) continue;
            // Objects of another layer appear here when this layer shows others or when that layer
            // spans layers. They are drawn through DrawLayer with this layer's one-based index,
            // and before the layer's own objects, which therefore lie on top.
            if (!(layer->getFlags() & UI_LAYER_SHOWS_OTHERS) && !(other->getFlags() & UI_LAYER_SPANS_LAYERS)) continue;
            uiDrawOptions opts(transform, other, target, *this, dirtyRect, matrixStack);
            for (List_element<UICObject*>* o = other->getObjects().first_element(); o; o = o->next)
                if (all || zrRectsCollide(o->value->getInvalidateRect(), test)) o->value->DrawLayer(opts, i);
        }
        uiDrawOptions opts(transform, layer, target, *this, dirtyRect, matrixStack);
        for (List_element<UICObject*>* o = layer->getObjects().first_element(); o; o = o->next)
            if (all || zrRectsCollide(o->value->getInvalidateRect(), test)) o->value->Draw(opts);
    }
    OnAfterPaint(base);
}

void uiCanvas::RefreshNow(bool all, wxDC* dc)
{
    // A hidden window keeps its dirty rectangle, which is then composed at a later refresh.
    if (!IsShown()) return;
    if (all) Invalidate();
    if (!HasDirtyRegions()) return;
    const wxRect grown = Grown(transform.ToDevValidated(dirtyRect), kDirtyMarginPixels);
    // The grown area becomes the dirty one, so that the draw options tell objects the area that is
    // really erased.
    dirtyRect = transform.ToUsrValidated(grown);
    // The part of the grown area on the window (the device clamp keeps it
    // representable; intersecting keeps the blit small).
    wxRect onWindow = grown;
    onWindow.Intersect(drawingArea);

    if (dc) {
        // An outside DC (print, export): the picture and its marks, directly.
        SetClippingRegion(*dc);
        ComposeOnto(*dc, onWindow, all);
        DrawTempObjects(dc, true);
        dc->DestroyClippingRegion();
    } else {
        wxMemoryDC* mdc = PrepareMemoryDC();
        // An invalid buffer has no usable picture around the dirty part, so the whole drawing area
        // is composed.
        const bool whole = all || !backBufferValid;
        const wxRect target = whole ? drawingArea : onWindow;
        if (!target.IsEmpty()) {
            // Keeps objects that reach past the drawing area from painting over the rulers in the
            // buffer.
            mdc->SetClippingRegion(drawingArea);
            ComposeOnto(*mdc, target, whole);
            mdc->DestroyClippingRegion();
        }
        if (whole) {
            // Partial refreshes are clipped to the drawing area and leave the rulers untouched, so
            // drawing them with each whole one is enough.
            DrawRulers(mdc);
            backBufferValid = true;
        }
        // Only requests a paint event; the copy to the screen happens in PaintArea.
        if (!target.IsEmpty()) Refresh(false, &target);
        if (videoCaptureOn) {
            const int vw = drawingArea.x + drawingArea.width, vh = drawingArea.y + drawingArea.height;
            // A frame the capture refuses has ended it (it says why).
            if (vw > 0 && vh > 0 && !videoCapture.AddNextFrame(backBuffer->GetSubBitmap(wxRect(0, 0, vw, vh))))
                videoCaptureOn = false;
        }
    }
    dirtyRect = RectT<double>();
}

void uiCanvas::OnPaint(wxPaintEvent&)
{
    // wxWidgets requires a wxPaintDC in each paint handler, even when nothing is drawn, so it is
    // made before the flag is tested.
    wxPaintDC pdc(this);
    if (!paintEnabled) return;
    PaintArea(pdc, GetUpdateRegion());
}

void uiCanvas::PaintArea(wxDC& dc, const wxRegion& update)
{
    // Areas invalidated without a repaint, and a buffer from before the
    // last layout, are composed first.
    if (!backBufferValid || !memoryDC) {
        Invalidate();
        RefreshNow(false, nullptr);
    } else if (HasDirtyRegions()) {
        RefreshNow(false, nullptr);
    }
    // RefreshNow returns early for a window that is not shown, and then there may be no buffer
    // yet.
    if (!memoryDC) return;
    // Copies just the exposed rectangles; buffer and window share their coordinates.
    for (wxRegionIterator it(update); it; ++it) {
        const wxRect r = it.GetRect();
        dc.Blit(r.x, r.y, r.width, r.height, memoryDC, r.x, r.y, wxCOPY, false);
    }
    // Marks go straight to the window and never into the buffer, so a moved mark needs a new blit
    // but no new composing.
    dc.SetClippingRegion(drawingArea);
    DrawTempObjects(&dc, true);
    dc.DestroyClippingRegion();
    // Comes after the clipping is lifted, since the cursor marks lie in the ruler strips outside
    // the drawing area.
    DrawCursors(dc);
}

void uiCanvas::DrawTempObjects(wxDC* dc, bool withSelection)
{
    if (!dc) {
        // Marks are drawn by the paint handler only: ask for a repaint.
        Refresh(false, &drawingArea);
        return;
    }
    static const wxPen tempPen(wxColour(200, 200, 200), 1, wxPENSTYLE_SOLID);
    dc->SetPen(tempPen);
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
    zrSetRasterOp(*dc, wxCOPY);
    // Marks are drawn for the whole drawing area, whatever part was dirty; the DC's clipping cuts
    // them.
    RectT<double> update = transform.ToUsrValidated(drawingArea);
    if (withSelection) {
        for (List_element<uiLayer*>* e = layers.first_element(); e; e = e->next) {
            uiDrawOptions opts(transform, e->value, *dc, *this, update, matrixStack);
            for (List_element<UICObject*>* o = e->value->getObjects().first_element(); o; o = o->next)
                if (o->value->IsPartSelected()) o->value->DrawSelection(opts);
            if (e->value->IsOrdered()) {
                // The pen is set again because DrawSelection may have changed it.
                dc->SetPen(tempPen);
                e->value->DrawInsertCursor(*dc);
            }
        }
    }
    // Editors draw last, so they lie above the selection marks of all layers; those of inactive
    // layers are not drawn.
    if (activeLayer) {
        uiDrawOptions opts(transform, activeLayer, *dc, *this, update, matrixStack);
        if (activeLayer->getLayerEditor()) activeLayer->getLayerEditor()->Draw(opts);
        if (activeLayer->getObjectEditor() && activeLayer->getActiveObject())
            activeLayer->getObjectEditor()->Draw(opts);
    }
}

void uiCanvas::DoPaint(wxDC* dc, RectT<int> area, bool, bool wholeWindow, bool unbuffered)
{
    if (!dc) return;
    double sx = area.x2 - area.x1, sy = area.y2 - area.y1;
    // An area without width or height counts as one unit, which keeps the scale from becoming 0.
    if (sx == 0) sx = 1;
    if (sy == 0) sy = 1;
    const bool wasBuffered = doubleBuffered;
    if (unbuffered) doubleBuffered = false;
    const wxSize cs = GetClientSize();
    if (wholeWindow) {
        if (cs.x > 0 && cs.y > 0) {
            // One scale for both directions, the window centred in the
            // area: a structure keeps its shape (equal micrometres per
            // pixel across and down), and so do the rulers' texts, which a
            // scale stretched one way only loses characters of.
            const double s = std::min(sx / cs.x, sy / cs.y);
            // A window of 400 x 300 in an area of 1000 x 600 gets the scale min(2.5, 2) = 2 and
            // fills 800 x 600, so it starts 100 to the right of the area's edge.
            dc->SetDeviceOrigin(area.x1 + int((sx - s * cs.x) / 2), area.y1 + int((sy - s * cs.y) / 2));
            dc->SetUserScale(s, s);
            RefreshNow(true, dc);
            dc->DestroyClippingRegion();
            // Drawn once the clipping to the drawing area is gone, as the rulers lie outside it.
            DrawRulers(dc);
        }
    } else if (drawingArea.width > 0 && drawingArea.height > 0) {
        // Here just the drawing area is wanted and fills the target, each direction with its own
        // scale.
        const double scx = sx / drawingArea.width, scy = sy / drawingArea.height;
        dc->SetUserScale(scx, scy);
        // Moves the drawing area's corner onto the target's: with drawingArea.x = 20 and a scale
        // of 2 the origin is x1 - 40, so pixel 20 lands on x1.
        dc->SetDeviceOrigin(int(area.x1 - drawingArea.x * scx), int(area.y1 - drawingArea.y * scy));
        RefreshNow(true, dc);
    }
    doubleBuffered = wasBuffered;
}

void uiCanvas::OnEraseBackground(wxEraseEvent& e)
{
    if (!flickerFree) {
        e.Skip();
        return;
    }
    wxDC* dc = e.GetDC();
    if (!dc) return;
    const wxSize cs = GetClientSize();
    const int x = drawingArea.x, y = drawingArea.y, w = drawingArea.width, h = drawingArea.height;
    dc->SetBrush(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc->SetPen(*wxTRANSPARENT_PEN);
    // Fills the four corners that neither rulers nor bars cover. The drawing area is left alone,
    // because the blit covers it and erasing it first would flicker.
    dc->DrawRectangle(0, 0, x, y);
    dc->DrawRectangle(x + w, 0, cs.x - x - w, y);
    dc->DrawRectangle(0, y + h, x, cs.y - y - h);
    dc->DrawRectangle(x + w, y + h, cs.x - x - w, cs.y - y - h);
}

void uiCanvas::OnMoveObjListCursors(int, int) {}

// ---- scroll bars ----

void uiCanvas::SetScrollBars()
{
    const RectT<double> U = ZoomLimits();
    const RectT<double>& Z = zoomRect;
    if (hScrollBar) {
        // When the zoom spans the full limits there is nothing to scroll and the bar is disabled.
        if (Z.x1 == U.x1 && Z.x2 == U.x2) {
            hScrollBar->Enable(false);
        } else {
            hScrollBar->Enable(true);
            const double ext = U.x2 - U.x1;
            // One scroll unit is 16 pixels. With limits 1000 units wide and 0.5 units per pixel
            // that is 8 units, so range is 125; a zoom of 400 units starting 200 from the left
            // gives pos 25 and thumb 50, with a page of 45.
            const int range = std::abs(zrRoundDoubleToNearestInt(ext / transform.ToUsrDistanceX(16)));
            const int pos = zrRoundDoubleToNearestInt((Z.x1 - U.x1) / ext * range);
            const int thumb = std::abs(zrRoundDoubleToNearestInt((Z.x2 - Z.x1) / ext * range));
            hScrollBar->SetScrollbar(pos, thumb, range, int(thumb * 0.9), true);
            // Remembered so that OnScroll ignores events that report the position set here.
            lastHScrollPos = pos;
        }
        hScrollBar->Refresh();
    }
    if (vScrollBar) {
        if (Z.y1 == U.y1 && Z.y2 == U.y2) {
            vScrollBar->Enable(false);
        } else {
            vScrollBar->Enable(true);
            const double ext = U.y1 - U.y2;
            const int range = std::abs(zrRoundDoubleToNearestInt(ext / transform.ToUsrDistanceY(16)));
            // Measured down from the upper limit, since y falls towards the bottom of the window.
            const int pos = zrRoundDoubleToNearestInt((U.y1 - Z.y1) / ext * range);
            const int thumb = std::abs(zrRoundDoubleToNearestInt((Z.y1 - Z.y2) / ext * range));
            vScrollBar->SetScrollbar(pos, thumb, range, int(thumb * 0.9), true);
            lastVScrollPos = pos;
        }
        vScrollBar->Refresh();
    }
}

void uiCanvas::OnScroll(wxScrollEvent& e)
{
    const int pos = e.GetPosition();
    const RectT<double> U = ZoomLimits();
    RectT<double> z = zoomRect;
    if (e.GetId() == UIC_ID_HSCROLL) {
        // A drag can send several events for one position; repeats would repaint for nothing.
        if (pos == lastHScrollPos) return;
        const double ext = U.x2 - U.x1;
        // Must be the same formula as in SetScrollBars, or the position would be read on a
        // different scale from the one it was set on.
        const int range = std::abs(zrRoundDoubleToNearestInt(ext / transform.ToUsrDistanceX(16)));
        // A range of 0 would divide by zero below.
        if (range <= 0) return;
        lastHScrollPos = pos;
        const double w = z.x2 - z.x1;
        // The reverse of SetScrollBars: position 25 of 125 over 1000 units gives an offset of 200.
        // The width is then added again, so scrolling never changes the zoom.
        z.x1 = U.x1 + double(pos) / range * ext;
        z.x2 = z.x1 + w;
    } else {
        if (pos == lastVScrollPos) return;
        const double ext = U.y1 - U.y2;
        const int range = std::abs(zrRoundDoubleToNearestInt(ext / transform.ToUsrDistanceY(16)));
        if (range <= 0) return;
        lastVScrollPos = pos;
        const double h = z.y1 - z.y2;
        z.y1 = U.y1 - double(pos) / range * ext;
        z.y2 = z.y1 - h;
    }
    setZoomRect(z);
    RefreshNow(true, nullptr);
}

// ---- snapping ----

void uiCanvas::SnapX(double& v) const
{
    if (!snapObjects) return;
    // Finds the grid line below and goes one up when v is past the middle. With a spacing of 10,
    // 14 and 15 give 10 and 16 gives 20; floor makes -14 give -10 as well.
    const double b = std::floor(v / snapSpacingX) * snapSpacingX;
    v = v > b + snapSpacingX / 2 ? b + snapSpacingX : b;
}

void uiCanvas::SnapY(double& v) const
{
    if (!snapObjects) return;
    const double b = std::floor(v / snapSpacingY) * snapSpacingY;
    v = v > b + snapSpacingY / 2 ? b + snapSpacingY : b;
}

void uiCanvas::Snap(PointT<double>& p) const
{
    SnapX(p.x);
    SnapY(p.y);
}

void uiCanvas::Snap(RectT<double>& r, bool keepSize) const
{
    if (!snapObjects) return;
    RectT<double> s = r;
    SnapX(s.x1);
    SnapY(s.y1);
    SnapX(s.x2);
    SnapY(s.y2);
    if (!keepSize) {
        r = s;
        return;
    }
    // With keepSize the edge nearer to its grid line decides and the other edge moves by the same
    // amount. For x from 12 to 29 and a spacing of 10, the right edge needs 1 and the left 2, so
    // the result is 13 to 30 and the width stays 17.
    if (std::fabs(s.x2 - r.x2) > std::fabs(s.x1 - r.x1)) {
        // The opposite edge moves first, while r.x1 still holds the old value that the shift is
        // measured from.
        r.x2 += s.x1 - r.x1;
        r.x1 = s.x1;
    } else {
        r.x1 += s.x2 - r.x2;
        r.x2 = s.x2;
    }
    if (std::fabs(s.y1 - r.y1) > std::fabs(s.y2 - r.y2)) {
        r.y1 += s.y2 - r.y2;
        r.y2 = s.y2;
    } else {
        r.y2 += s.y1 - r.y1;
        r.y1 = s.y1;
    }
}

void uiCanvas::SnapLeftwards(double& v, double f) const
{
    // f scales the grid: with a spacing of 10 and f = 0.5 the steps are 5, so 13 gives 10. A value
    // on a step stays there.
    if (snapObjects) v = std::floor(v / (f * snapSpacingX)) * (f * snapSpacingX);
}

void uiCanvas::SnapDownwards(double& v, double f) const
{
    if (snapObjects) v = std::floor(v / (f * snapSpacingY)) * (f * snapSpacingY);
}

void uiCanvas::SnapRightwards(double& v, double f) const
{
    if (!snapObjects) return;
    const double s = f * snapSpacingX;
    // Goes to the next step strictly above: with steps of 10, 21 gives 30, and so does 29, while
    // 30 itself gives 40.
    v = std::floor(v / s) * s + s;
}

void uiCanvas::SnapUpwards(double& v, double f) const
{
    if (!snapObjects) return;
    const double s = f * snapSpacingY;
    v = std::floor(v / s) * s + s;
}

// ---- user-coordinate drawing ----

void uiCanvas::UC_DrawLine(wxDC& dc, double x1, double y1, double x2, double y2)
{
    dc.DrawLine(ToDev(x1, y1), ToDev(x2, y2));
}

void uiCanvas::UC_DrawRectangle(wxDC& dc, double x, double y, double w, double h)
{
    const wxPoint a = ToDev(x, y), b = ToDev(x + w, y + h);
    // Point a serves as the upper left corner, so (x, y) must be the corner that lands there on
    // the screen; abs merely makes the sizes positive.
    dc.DrawRectangle(a.x, a.y, std::abs(b.x - a.x), std::abs(b.y - a.y));
}

void uiCanvas::UC_DrawPolygon(wxDC& dc, int n, PointT<double>* points, int fillStyle)
{
    if (n <= 0) return;
    std::vector<wxPoint> p(n);
    for (int i = 0; i < n; ++i) p[i] = ToDev(points[i].x, points[i].y);
    // Any fill style other than wxWINDING_RULE is drawn with the odd-even rule.
    dc.DrawPolygon(n, p.data(), 0, 0, fillStyle == wxWINDING_RULE ? wxWINDING_RULE : wxODDEVEN_RULE);
}

void uiCanvas::UC_DrawLines(wxDC& dc, int n, PointT<double>* points, double dx, double dy)
{
    if (n <= 0) return;
    std::vector<wxPoint> p(n);
    for (int i = 0; i < n; ++i) p[i] = ToDev(points[i].x, points[i].y);
    const wxPoint off = ToDev(dx, dy);
    dc.DrawLines(n, p.data(), off.x, off.y);
}

void uiCanvas::UC_DrawText(wxDC& dc, const wxString& text, double x, double y) { dc.DrawText(text, ToDev(x, y)); }

// ---- print and export ----

void uiCanvas::CmUICPrint()
{
    int xs = 0, ys = 0, xo = 0, yo = 0, colour = 0;
    bool eject = false, stack = false;
    // Any result but 1 from the dialog ends the command before something is printed.
    if (PrintDlgFunc(GetParent(), &xs, &ys, &xo, &yo, &colour, &eject, &stack) != 1) return;
    DoPrint(DrawCanvasForOutput, this, xs, ys, xo, yo, colour, eject, stack);
    // This dialog version reports a failed output to the user; the overload with arguments leaves
    // that to its caller.
    zrReportOutputFailure();
}

void uiCanvas::CmUICPrint(int xSize, int ySize, int xOffset, int yOffset, int colourMode, bool eject, bool stack)
{
    DoPrint(DrawCanvasForOutput, this, xSize, ySize, xOffset, yOffset, colourMode, eject, stack);
}

void uiCanvas::CmUICExport()
{
    ZRString file;
    int format = 0, colour = 0, width = 0, height = 0;
    bool toFile = true;
    if (ExportDlgFunc(GetParent(), file, &format, &colour, &width, &height, &toFile) != 1) return;
    DoExport(DrawCanvasForOutput, this, file.Chars(), format, colour, width, height, toFile);
    zrReportOutputFailure();
}

void uiCanvas::CmUICExport(const char* file, int format, int width, int height, int colourMode, bool toFile)
{
    // DoExport takes the colour mode before width and height, while this method takes it after
    // them.
    DoExport(DrawCanvasForOutput, this, file, format, colourMode, width, height, toFile);
}

// ---- video ----

bool uiCanvas::StartVideoCapture(const ZRString& file, int rate, int codec)
{
    // A capture still running is closed before a new one starts. The frame size covers the window
    // from its origin to the far corner of the drawing area, the same part that RefreshNow cuts
    // out for each frame.
    if (videoCaptureOn) videoCapture.Release();
    videoCaptureOn = videoCapture.Initialise(file, drawingArea.x + drawingArea.width,
                                             drawingArea.y + drawingArea.height, rate, codec);
    return videoCaptureOn;
}

void uiCanvas::StopVideoCapture()
{
    if (!videoCaptureOn) return;
    videoCapture.Release();
    videoCaptureOn = false;
}

// ---- mouse and keys ----

void uiCanvas::OnMouseEventBase(wxMouseEvent& e)
{
    // While running is not 0, mouse and key input is dropped here and reaches no editor.
    if (running != 0) return;
    PointT<double> p = transform.ToUsr(e.GetX(), e.GetY());
    OnMouseEvent(e, p);
}

void uiCanvas::OnKey(wxKeyEvent& e)
{
    if (running != 0) return;
    // An editor that returns true has used the key. Otherwise Skip lets wxWidgets go on with its
    // normal handling.
    if (activeLayer && activeLayer->getLayerEditor() && activeLayer->getLayerEditor()->OnKeyEvent(e)) return;
    e.Skip();
}

void uiCanvas::OnKeyDown(wxKeyEvent& e)
{
    if (running != 0) return;
    // When the editor uses the key and Skip is not called, wxWidgets sends no character event for
    // it, so OnKey does not see the same key again.
    if (activeLayer && activeLayer->getLayerEditor() && activeLayer->getLayerEditor()->OnKeyDownEvent(e)) return;
    e.Skip();
}

void uiCanvas::OnKeyUp(wxKeyEvent& e)
{
    if (running != 0) return;
    if (activeLayer && activeLayer->getLayerEditor() && activeLayer->getLayerEditor()->OnKeyUpEvent(e)) return;
    e.Skip();
}
