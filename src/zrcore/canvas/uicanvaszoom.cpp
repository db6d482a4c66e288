// Zoom, tools, the common right-click menus and the aspect ratio dialog of
// the canvas.
#include <cmath>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrnumutil.h"
#include "zrcore/canvas/uicanvas.h"
#include "zrcore/canvas/uicobjecteditor.h"
#include "zrcore/canvas/uilayer.h"

namespace {

// The two fields of the aspect ratio dialog, first : second.
class AspectRatioDialog : public wxDialog {
public:
    // The dialog needs no handlers of its own, because wxDialog ends its modal loop itself for
    // buttons with the ids wxID_OK and wxID_CANCEL. The fields and buttons belong to the dialog as
    // their parent and go away with it.
    AspectRatioDialog(wxWindow* parent, const wxPoint& pos)
        : wxDialog(parent, wxID_ANY, "Zoom to Aspect Ratio", pos, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        first = new wxTextCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxSize(80, -1), wxTE_RIGHT);
        second = new wxTextCtrl(this, wxID_ANY, "1", wxDefaultPosition, wxSize(80, -1));
        row->Add(first, 0, wxALIGN_CENTER_VERTICAL);
        row->Add(new wxStaticText(this, wxID_ANY, ":"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 10);
        row->Add(second, 0, wxALIGN_CENTER_VERTICAL);
        top->Add(row, 0, wxALL, 10);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* ok = new wxButton(this, wxID_OK, "&OK");
        ok->SetDefault();
        buttons->Add(ok, 0, wxALL, 5);
        buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxALL, 5);
        top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
        // The sizer sets the final size here, before the placement below, since both centring and
        // the on-screen check depend on that size.
        SetSizerAndFit(top);
        // Centred on the screen, not on the canvas; at the right click's
        // position kept whole on the screen near an edge.
        if (pos == wxDefaultPosition)
            Centre(wxBOTH | wxCENTRE_ON_SCREEN);
        else
            zrCheckWindowOnScreen(this);
    }

    // first / second, or -1 when either is not a positive number.
    double Value() const
    {
        double a = 0, b = 0;
        if (!first->GetValue().ToDouble(&a) || !second->GetValue().ToDouble(&b)) return -1;
        // The zero test also turns away values too close to zero to divide by sensibly. A valid
        // result is above zero, so callers can test for a < 0; 3 and 2 give 1.5.
        if (a <= 0 || b <= 0 || DoubleIsZero(a) || DoubleIsZero(b)) return -1;
        return a / b;
    }

    wxTextCtrl* first;
    wxTextCtrl* second;
};

// True while the canvas handles a command of one of its right-click menus.
// The toolkit may deliver a pop-up menu's command after the menu's own loop
// has ended (GTK does), when msInRightClickMenu is already false again.
bool gCommandFromPopup = false;

// A command of a pop-up menu: its menu (or the menu its submenu hangs in)
// belongs to no menu bar.
bool FromPopupMenu(const wxCommandEvent& e)
{
    auto* m = wxDynamicCast(e.GetEventObject(), wxMenu);
    // Commands that do not come from a menu, such as those of a button, count as not from a
    // pop-up.
    if (!m) return false;
    while (m->GetParent()) m = m->GetParent();
    return m->GetMenuBar() == nullptr;
}

// Widens (or narrows) the extent [lo, hi] symmetrically by d, keeping its
// orientation.
void SpreadBy(double& lo, double& hi, double d, bool increasing)
{
    // The flag says whether lo is really the smaller end. With d = 2, the pair 0, 10 becomes -2,
    // 12 when increasing, and the pair 10, 0 becomes 12, -2 when not. A negative d narrows either
    // one.
    if (increasing) {
        lo -= d;
        hi += d;
    } else {
        lo += d;
        hi -= d;
    }
}

}  // namespace

// Starts afresh on a new user area: limits, fit, container and zoom history all become r, so
// ZoomPrevious cannot return to a view of the old area. An equal rectangle changes nothing and
// keeps the current zoom. There is no repaint here.
void uiCanvas::setUsrRect(const RectT<double>& r)
{
    if (DRectsAreEqual_(r, usrRect)) return;
    transform.SetUsrRect(r);
    prevZoomRect = zoomRect = containerRect = fitRect = usrRect = askedZoomRect = r;
    if (keepAspect) {
        // ShowZoomRect updates the transform and the scroll bars itself, hence the return. It may
        // also change zoomRect, so prevZoomRect is set again afterwards.
        ShowZoomRect(ToAspect(r));
        prevZoomRect = zoomRect;
        return;
    }
    SetScrollBars();
}

// Switching on goes back to the rectangle last asked for, not the one on screen, so that repeated
// adjustments do not add up. Switching off leaves the view as it is until the next zoom. Either
// change resets the ratio to 1.
void uiCanvas::setKeepAspect(bool on)
{
    if (on == keepAspect) return;
    keepAspect = on;
    aspectRatio = 1;
    if (on && !DRectIsZeroSize(askedZoomRect)) ShowZoomRect(ToAspect(askedZoomRect));
}

// Only widens, so what was asked for stays visible. For a 10 by 10 rectangle on a 200 by 100 pixel
// device with ratio 1, ux is 0.05 and uy is 0.1, so x grows by (0.1 * 200 - 10) / 2 = 5 on each
// side and shows 20 units.
RectT<double> uiCanvas::ToAspect(const RectT<double>& r) const
{
    const wxRect dev = transform.GetDevRect();
    const double w = std::fabs(r.x2 - r.x1), h = std::fabs(r.y1 - r.y2);
    // Without a usable device size, extent or ratio there is nothing to compute, and r comes back
    // unchanged. The negated comparisons catch NaN as well.
    if (dev.width <= 0 || dev.height <= 0 || !(w > 0) || !(h > 0) || !(aspectRatio > 0)) return r;
    // Units per pixel across over those up should be the aspect ratio: the
    // direction with room to spare shows more than was asked for.
    const double ux = w / dev.width, uy = h / dev.height;
    RectT<double> g = r;
    if (ux > aspectRatio * uy)
        SpreadBy(r.y1 > r.y2 ? g.y2 : g.y1, r.y1 > r.y2 ? g.y1 : g.y2, (ux / aspectRatio * dev.height - h) / 2, true);
    else
        SpreadBy(r.x2 > r.x1 ? g.x1 : g.x2, r.x2 > r.x1 ? g.x2 : g.x1, (aspectRatio * uy * dev.width - w) / 2, true);
    return g;
}

// The limits get the same widening as the view. Otherwise a view of the whole user area, widened
// in one direction, would exceed the limits there and be cut back, losing its aspect.
RectT<double> uiCanvas::ZoomLimits() const { return keepAspect ? ToAspect(usrRect) : usrRect; }

// Derives the fit view and the zoom limits from the content's rectangle. Margins are fractions of
// its size added on each side: 0 to 100 with margin 0.1 becomes -10 to 110. An unchanged container
// keeps the user's zoom.
void uiCanvas::SetContainerRect(const RectT<double>& c, double zoomMargin, double userMargin)
{
    if (DRectsAreEqual_(c, containerRect)) return;
    containerRect = c;
    auto grow = [&c](double margin) {
        RectT<double> g = c;
        // mx keeps its sign, so a descending x extent also grows outward; my is absolute, and the
        // branch on y picks the direction.
        const double mx = (c.x2 - c.x1) * margin, my = std::fabs(c.y1 - c.y2) * margin;
        g.x1 -= mx;
        g.x2 += mx;
        if (c.y1 > c.y2) {
            g.y1 += my;
            g.y2 -= my;
        } else {
            g.y1 -= my;
            g.y2 += my;
        }
        return g;
    };
    fitRect = grow(zoomMargin);
    // Must be set before setZoomRect, which clamps to it. If userMargin is smaller than
    // zoomMargin, the fit view is cut down to the user area.
    usrRect = grow(userMargin);
    setZoomRect(fitRect);
    // Drops the history, so the view of the former container cannot come back through
    // ZoomPrevious.
    prevZoomRect = zoomRect;
}

// Unlike SetContainerRect, this repaints at once, even when the rectangle has not changed.
void uiCanvas::setContainerRect(const RectT<double>& c, double zoomMargin, double userMargin)
{
    SetContainerRect(c, zoomMargin, userMargin);
    RefreshNow(true, nullptr);
}

// The way in for zoom requests: it records the history and the rectangle as asked for, then shows
// it with the aspect applied. It does not repaint; callers do that.
void uiCanvas::setZoomRect(const RectT<double>& z)
{
    // A rectangle without width or height cannot be mapped to the device, so it is ignored and the
    // history stays.
    if (DoublesAreEqual(z.x1, z.x2) || DoublesAreEqual(z.y1, z.y2)) return;
    const RectT<double> Z = z;  // first: z may be the previous zoom rectangle itself
    prevZoomRect = zoomRect;
    askedZoomRect = Z;
    ShowZoomRect(keepAspect ? ToAspect(Z) : Z);
}

// Fits z into the limits, each axis on its own and in either orientation, and makes it the current
// view. An extent that fits keeps its size and is shifted inside; a larger one becomes the limits.
// With limits 0 to 100, a request for 90 to 110 shows 80 to 100.
void uiCanvas::ShowZoomRect(const RectT<double>& z)
{
    RectT<double> Z = z;
    const RectT<double> U = ZoomLimits();
    if (Z.x2 > Z.x1) {
        const double w = Z.x2 - Z.x1;
        if (w > U.x2 - U.x1) {
            Z.x1 = U.x1;
            Z.x2 = U.x2;
        } else if (U.x1 > Z.x1) {
            Z.x1 = U.x1;
            Z.x2 = U.x1 + w;
        } else if (Z.x2 > U.x2) {
            Z.x2 = U.x2;
            Z.x1 = U.x2 - w;
        }
    } else {
        // The same for an axis that runs downwards, where x1 is the upper end. If the limits run
        // the other way, their difference is negative and the test below takes over the limits
        // whole.
        const double w = Z.x1 - Z.x2;
        if (w > U.x1 - U.x2) {
            Z.x1 = U.x1;
            Z.x2 = U.x2;
        } else if (Z.x1 > U.x1) {
            Z.x1 = U.x1;
            Z.x2 = U.x1 - w;
        } else if (U.x2 > Z.x2) {
            Z.x2 = U.x2;
            Z.x1 = U.x2 + w;
        }
    }
    if (Z.y1 > Z.y2) {
        const double h = Z.y1 - Z.y2;
        if (h > U.y1 - U.y2) {
            Z.y1 = U.y1;
            Z.y2 = U.y2;
        } else if (U.y2 > Z.y2) {
            Z.y2 = U.y2;
            Z.y1 = U.y2 + h;
        } else if (Z.y1 > U.y1) {
            Z.y1 = U.y1;
            Z.y2 = U.y1 - h;
        }
    } else {
        const double h = Z.y2 - Z.y1;
        if (h > U.y2 - U.y1) {
            Z.y1 = U.y1;
            Z.y2 = U.y2;
        } else if (Z.y2 > U.y2) {
            Z.y2 = U.y2;
            Z.y1 = U.y2 - h;
        } else if (U.y1 > Z.y1) {
            Z.y1 = U.y1;
            Z.y2 = U.y1 + h;
        }
    }
    zoomRect = Z;
    transform.SetUsrRect(Z);
    // Under a fixed scale the units per pixel follow each new view, so they are recorded after
    // clamping.
    if (fixedScale) {
        const wxRect dev = transform.GetDevRect();
        fixedScaleX = std::fabs((Z.x2 - Z.x1) / dev.width);
        fixedScaleY = std::fabs(Z.y1 - Z.y2) / dev.height;
    }
    SetScrollBars();
}

// Multiplies the visible extent by f around a new centre, so f below 1 zooms in. With 0 to 100
// visible, f = 0.5 and centre 30 ask for 5 to 55. The signed differences keep the orientation of
// both axes.
void uiCanvas::zoomFactor(double f, const PointT<double>& centre)
{
    if (f <= 0) return;
    const RectT<double>& Z = zoomRect;
    RectT<double> n(centre.x - (Z.x2 - Z.x1) * f / 2, centre.y + (Z.y1 - Z.y2) * f / 2,
                    centre.x + (Z.x2 - Z.x1) * f / 2, centre.y - (Z.y1 - Z.y2) * f / 2);
    // An axis that must not scale shows the full user extent. If both flags are set, noYScale wins
    // and x still scales.
    if (noYScale) {
        n.y1 = usrRect.y1;
        n.y2 = usrRect.y2;
    } else if (noXScale) {
        n.x1 = usrRect.x1;
        n.x2 = usrRect.x2;
    }
    setZoomRect(n);
    RefreshNow(true, nullptr);
}

void uiCanvas::ZoomIn()
{
    zoomFactor(0.5, PointT<double>((zoomRect.x1 + zoomRect.x2) / 2, (zoomRect.y1 + zoomRect.y2) / 2));
}

void uiCanvas::ZoomOut()
{
    zoomFactor(2, PointT<double>((zoomRect.x1 + zoomRect.x2) / 2, (zoomRect.y1 + zoomRect.y2) / 2));
}

// setZoomRect stores the view being left as the previous one, so a second call swaps back.
void uiCanvas::ZoomPrevious()
{
    setZoomRect(prevZoomRect);
    RefreshNow(true, nullptr);
}

void uiCanvas::ZoomToFit()
{
    setZoomRect(fitRect);
    RefreshNow(true, nullptr);
}

// Gives both axes the same number of units per pixel by adjusting the longer side. For a view of
// 40 by 10 on a 200 by 100 area, the width becomes 200 * 10 / 100 = 20, taking 10 off each end.
void uiCanvas::ZoomOneToOne()
{
    // Has to come before setZoomRect, which under a kept aspect would apply the old ratio again.
    aspectRatio = 1;
    RectT<double> z = transform.GetUsrRect();
    const double w = z.x2 - z.x1, h = z.y1 - z.y2;
    const double W = drawingArea.width, H = drawingArea.height;
    if (W <= 0 || H <= 0) return;
    if (std::fabs(w) > std::fabs(h)) {
        SpreadBy(z.x1, z.x2, (std::fabs(W * h / H) - std::fabs(w)) / 2, w > 0);
    } else {
        const double d = (std::fabs(H * w / W) - std::fabs(h)) / 2;
        SpreadBy(z.y2, z.y1, d, h > 0);
    }
    setZoomRect(z);
    RefreshNow(true, nullptr);
}

void uiCanvas::ZoomToAspectRatio()
{
    const bool atClick = msInRightClickMenu || gCommandFromPopup;
    // The stored click is in client coordinates, while a dialog is placed in screen coordinates.
    const wxPoint pos = atClick ? ClientToScreen(lastRightClickPosition) : wxDefaultPosition;
    AspectRatioDialog dlg(this, pos);
    if (dlg.ShowModal() != wxID_OK) return;
    const double a = dlg.Value();
    if (a < 0) {
        zrMessageBox("Invalid aspect ratio.", "Zoom to Aspect Ratio", wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    // A kept aspect keeps the user's ratio from now on.
    if (keepAspect) aspectRatio = a;
    RectT<double> z = transform.GetUsrRect();
    const double w = z.x2 - z.x1, h = z.y1 - z.y2;
    const double W = drawingArea.width, H = drawingArea.height;
    if (W <= 0 || H <= 0) return;
    // Aims at units per pixel across = a times those up. For 2:1 and a view of 60 by 10 on a 200
    // by 100 area, 60 > 20, so the width becomes 200 * 10 / 100 * 2 = 40. In the other case the
    // height follows the width.
    if (std::fabs(w) > std::fabs(h * a))
        SpreadBy(z.x1, z.x2, (std::fabs(W * h / H * a) - std::fabs(w)) / 2, w > 0);
    else
        SpreadBy(z.y2, z.y1, (std::fabs(H * w / W / a) - std::fabs(h)) / 2, h > 0);
    setZoomRect(z);
    RefreshNow(true, nullptr);
}

// ---- tools ----

void uiCanvas::SetTool(int tool)
{
    currentTool = tool;
    selectActive = scrollActive = zoomActive = 0;
    auto* button = dynamic_cast<wxBitmapButton*>(FindWindow(UIC_ID_TOOL_BUTTON));
    const char* bitmap;
    UICObjectEditor* editor;
    if (tool == 1) {
        scrollActive = 1;
        bitmap = "IDB_scroll_hand";
        editor = scrollHandEditor;
    } else if (tool == 2) {
        zoomActive = 1;
        bitmap = "IDB_zoom_in";
        editor = zoomEditor;
    } else {
        selectActive = 1;
        bitmap = "IDB_normal_cursor";
        editor = activeLayer && activeLayer->IsOrdered() ? orderedSelectionEditor : selectionEditor;
    }
    ResetMouseCursor();
    if (activeLayer) activeLayer->setLayerEditor(editor);
    if (button) {
        button->SetBitmapLabel(zrGetMaskedBitmap(bitmap, zrCoreModule()));
        button->Refresh();
    }
}

// With a listener, the canvas only reports the request and leaves the change of tool to it;
// without one it switches by itself. The scroll and zoom versions work alike.
void uiCanvas::SwitchToNormalTool()
{
    if (listener)
        listener->OnNormalToolRequested();
    else
        SetNormalTool();
}

void uiCanvas::SwitchToScrollTool()
{
    if (listener)
        listener->OnScrollToolRequested();
    else
        SetScrollTool();
}

void uiCanvas::SwitchToZoomTool()
{
    if (listener)
        listener->OnZoomToolRequested();
    else
        SetZoomTool();
}

void uiCanvas::ResetMouseCursor()
{
    if (zoomActive)
        SetCursor(wxCursor(wxCURSOR_MAGNIFIER));
    else if (selectActive)
        SetCursor(*wxSTANDARD_CURSOR);
    else if (scrollActive)
        SetCursor(wxCursor(wxCURSOR_SIZING));
    else
        SetCursor(wxNullCursor);
}

// Steps from select to scroll to zoom and back to select. This calls SetTool directly and does not
// ask the listener.
void uiCanvas::OnToolButtonClick(wxCommandEvent&)
{
    int t = currentTool;
    if (t == 0)
        t = 1;
    else if (t == 1)
        t = 2;
    else if (t == 2)
        t = 0;
    SetTool(t);
    // The click may have given the button the keyboard focus; this brings it back to the canvas.
    SetFocus();
}

// ---- menus ----

void uiCanvas::AddCommonMenus(wxMenu& menu, bool withAspect)
{
    menu.Append(UIC_ID_SELECT, "&Select", "");
    auto* zoom = new wxMenu;
    zoom->Append(UIC_ID_ZOOM_TOOL, "&Zoom tool", "");
    zoom->Append(UIC_ID_ZOOM_PREVIOUS, "&Previous", "");
    zoom->Append(UIC_ID_ZOOM_IN, "&In", "");
    zoom->Append(UIC_ID_ZOOM_OUT, "&Out", "");
    zoom->Append(UIC_ID_ZOOM_FIT, "&Fit window", "");
    if (withAspect) {
        zoom->Append(UIC_ID_ZOOM_ONE_TO_ONE, "&1:1", "");
        zoom->Append(UIC_ID_ZOOM_ASPECT, "&Aspect ratio...", "");
    }
    // From here on the parent menu owns the submenu and deletes it.
    menu.Append(UIC_ID_ZOOM_MENU, "&Zoom", zoom, "");
    menu.Append(UIC_ID_SCROLL, "S&croll", "");
}

void uiCanvas::AddCommonObjMenus(wxMenu& menu, bool withAspect)
{
    menu.Append(UIC_ID_PROPERTIES, "&Properties", "");
    menu.AppendSeparator();
    AddCommonMenus(menu, withAspect);
}

void uiCanvas::OnMenuCommand(wxCommandEvent& e)
{
    // Restores the former value, not false, on every way out, so a command handled inside another,
    // for example while a dialog is open, leaves the outer one's flag intact.
    struct Scope {
        bool saved;
        explicit Scope(bool popup) : saved(gCommandFromPopup) { gCommandFromPopup = popup; }
        ~Scope() { gCommandFromPopup = saved; }
    } scope(FromPopupMenu(e));
    // In and Out from the menu centre on the last right click, unlike ZoomIn and ZoomOut, which
    // keep the current centre.
    const PointT<double> p = transform.ToUsr(lastRightClickPosition);
    switch (e.GetId()) {
        case UIC_ID_PROPERTIES:
            if (lastRightClickRef.object)
                OnEditProperties(lastRightClickPosition, lastRightClickRef);
            else
                OnEditProperties(lastRightClickPosition);
            break;
        case UIC_ID_SELECT: SwitchToNormalTool(); break;
        case UIC_ID_ZOOM_TOOL: SwitchToZoomTool(); break;
        case UIC_ID_ZOOM_PREVIOUS: ZoomPrevious(); break;
        case UIC_ID_ZOOM_IN: zoomFactor(0.5, p); break;
        case UIC_ID_ZOOM_OUT: zoomFactor(2, p); break;
        case UIC_ID_ZOOM_FIT: ZoomToFit(); break;
        case UIC_ID_ZOOM_ONE_TO_ONE: ZoomOneToOne(); break;
        case UIC_ID_ZOOM_ASPECT: ZoomToAspectRatio(); break;
        case UIC_ID_SCROLL: SwitchToScrollTool(); break;
        // Passes commands not handled here on to other handlers.
        default: e.Skip(); break;
    }
}
