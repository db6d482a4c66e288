/*
 * Shows a map together with horizontal and vertical cuts through a picked point and a panel of
 * read-outs, in four panes parted by two movable sash lines. CreateQuadSash has to succeed first;
 * until then painting and mouse handling do nothing of their own. A click on the map, or a changed
 * position text in the panel, leads to BuildCrossSections, which refills both cut charts and the
 * read-outs. The split fractions tie the panes together: a finished sash drag changes them and the
 * widgets' shares of the canvas, and the next paint moves the panel after them.
 */
#include "zrcore/zentavis/zvquadsash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <wx/dcclient.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/zentavis/zventavis.h"
#include "zrcore/zentavis/zvdefaults.h"
#include "zrcore/zentavis/zvpeak.h"
#include "zrcore/dialogs/zrprintexport.h"

namespace {

const char* const kReadouts[9] = {"IDC_HPOS",   "IDC_VPOS",    "IDC_FWHMH",    "IDC_FWHMV",    "IDC_EWIDTHH",
                                  "IDC_EWIDTHV", "IDC_E2WIDTHH", "IDC_E2WIDTHV", "IDC_AMPLITUDE"};

// The widths of a profile at half maximum, 1/e and 1/e^2 of its peak.
void ProfileWidths(const float* x, const float* y, int lo, int hi, double out[3])
{
    // For the samples 0, 1, 2, 1, 0 at x = 0..4 the peak is 2 at x = 2. At level 0.5 the threshold
    // is 1, crossed at 1 and 3, so the first width is 2.
    const float levels[3] = {0.5f, float(std::exp(-1.0)), float(std::exp(-2.0))};
    for (int k = 0; k < 3; ++k) {
        double xp = 0, yp = 0, left = 0, right = 0;
        // A start below lo makes zvFindPeak take the highest sample of the whole range; from a
        // start inside it would climb to the nearest local peak.
        zvFindPeak(x, y, lo, hi, lo - 1, levels[k], xp, yp, left, right);
        out[k] = right - left;
    }
}

// Null when there is no panel yet, or when it has no text field of that name, so callers test the
// result before use.
wxTextCtrl* Readout(wxWindow* panel, const char* name)
{
    return panel ? wxDynamicCast(panel->FindWindow(wxXmlResource::GetXRCID(name)), wxTextCtrl) : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ panel

QuadPanel::QuadPanel(zvQuadSashCanvas* c) : canvas(c) {}

void QuadPanel::OnMouseEvent(wxMouseEvent& e)
{
    // Skipping lets the event go on to the usual handling by the window as well.
    e.Skip();
    if (!canvas) return;
    if (e.Entering()) canvas->SetCursor(wxCursor(wxCURSOR_ARROW));
    // The position fields show the pick rounded and without its sign: only
    // a text other than the one shown for the pick asks for a new pick
    // (else passing the mouse over the panel would move a negative pick to
    // its mirror image).
    wxTextCtrl* h = Readout(this, "IDC_HPOS");
    wxTextCtrl* v = Readout(this, "IDC_VPOS");
    if (!h || !v) return;
    const std::string ht(h->GetValue().utf8_str()), vt(v->GetValue().utf8_str());
    // A pick at -3.2 is shown as 3.2; comparing the texts finds them equal and stops here, whereas
    // comparing numbers would call for a new pick at +3.2.
    if (ht == shownX && vt == shownY) return;
    double x = 0, y = 0;
    // Text that isn't a number counts as position 0.
    if (std::sscanf(ht.c_str(), "%lf", &x) != 1) x = 0;
    if (std::sscanf(vt.c_str(), "%lf", &y) != 1) y = 0;
    if (x != canvas->PickX() || y != canvas->PickY()) canvas->BuildCrossSections(x, y);
}

void QuadPanel::OnPlotHSection(wxCommandEvent&)
{
    // The horizontal section is taken at the picked y and the vertical one below at the picked x.
    // The last argument is true when the second choice of the radio box is selected, and false
    // when there is no such box.
    if (canvas && canvas->Map())
        canvas->Map()->CmPlotSection(canvas->PickY(), 0, plotLife && plotLife->GetSelection() == 1);
}

void QuadPanel::OnPlotVSection(wxCommandEvent&)
{
    if (canvas && canvas->Map())
        canvas->Map()->CmPlotSection(canvas->PickX(), 1, plotLife && plotLife->GetSelection() == 1);
}

// ------------------------------------------------------------------ canvas

zvQuadSashCanvas::zvQuadSashCanvas(wxWindow* parent, int width, int height, int x, int y)
    : zvCanvas(parent, width, height, x, y)
{
    Reset();
}

zvQuadSashCanvas::zvQuadSashCanvas(wxPanel* parent, int width, int height, int x, int y)
    : zvCanvas(parent, width, height, x, y)
{
    Reset();
}

zvQuadSashCanvas::zvQuadSashCanvas(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : zvCanvas(parent, id, pos, size, style)
{
    Reset();
}

void zvQuadSashCanvas::Init() { Reset(); }

void zvQuadSashCanvas::Reset()
{
    hChart = vChart = nullptr;
    map = nullptr;
    created = false;
    // The map gets 70 percent of the width and height; the cuts and the panel share the rest.
    splitX = splitY = 0.7f;
    draggingX = draggingY = picked = false;
    // -1 means that the mouse is not over the map, and no hover lines are drawn.
    hoverX = hoverY = -1;
    pickX = pickY = amplitude = 0;
    // the four panes take the mouse in place of the chart canvas's handling
    // (bound once: a handler bound before the event table runs first)
    if (!mouseBound) {
        mouseBound = true;
        Bind(wxEVT_LEFT_DOWN, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_LEFT_UP, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_LEFT_DCLICK, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_MIDDLE_DOWN, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_MIDDLE_UP, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_RIGHT_DOWN, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_RIGHT_UP, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_MOTION, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_ENTER_WINDOW, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_LEAVE_WINDOW, &zvQuadSashCanvas::OnMouseEvent, this);
        Bind(wxEVT_MOUSEWHEEL, &zvQuadSashCanvas::OnMouseEvent, this);
    }
}

bool zvQuadSashCanvas::CreateQuadSash(zvArrayW* m, bool owned)
{
    if (!m) return false;
    map = m;
    zvArrayCfg* c = m->GetCfg();
    c->type3d = ZV_2D;
    c->isContourShown = 1;
    c->isColourMapShown = 0;
    // Left, right, bottom, top: the right border holds half of the last x
    // number, which the sash would cut (the cut under the map keeps the
    // same left and right).
    m->SetBorders(1000, 400, 1000, 200);
    // The map goes into the canvas before its data are checked, so it stays there even when this
    // method returns false.
    InsertWidget(m, owned, 0.f, 0.f, splitX, splitY);
    if (!m->xData) {
        zrMessageBox("Code Error in zvQuadSashCanvas::CreateQuadSash. zvArrayW::SetXData MUST be called before "
                     "calling this function",
                     "Zentavis Error", wxOK | wxICON_EXCLAMATION, GetParent());
        zvErrorRaised = 1;
        return false;
    }
    if (!m->yData) {
        zvError("Code Error in zvQuadSashCanvas::CreateQuadSash. zvArrayW::SetYData MUST be called before calling "
                "this function",
                GetParent());
        return false;
    }
    // Both charts get the map's own index ranges, which lets BuildCrossSections pass the map's
    // coordinate arrays to them unchanged.
    hChart = new zvChartW(m->ixLo, m->ixHi);
    vChart = new zvChartW(m->iyLo, m->iyHi);
    InsertWidget(hChart, true, 0.f, splitY, splitX, 1.f);
    InsertWidget(vChart, true, splitX, 0.f, 1.f, splitY);
    zvColour white(255, 255, 255);
    white.flag = 1;
    const zvColour grey(220, 220, 220);
    // Bit 8 in the default flags makes OpenGraph leave out the window frame, as the sash lines
    // already part the panes.
    for (zvZentavisW* w : {static_cast<zvZentavisW*>(m), static_cast<zvZentavisW*>(hChart),
                           static_cast<zvZentavisW*>(vChart)})
        w->defaultFlags |= 8;
    for (zvChartW* ch : {hChart, vChart}) {
        ch->componentColour[0] = white;
        ch->componentColour[1] = grey;
    }
    c->conProp.widgetColour = c->colMapProp.widgetColour = white;
    c->conProp.graphColour = c->colMapProp.graphColour = grey;
    m->CmPlot(1, 0, true);

    // Loading with the canvas as parent ties the panel's lifetime to it: a window destroys its
    // children.
    panel = new QuadPanel(this);
    if (!wxXmlResourceStat::Get()->resource()->LoadPanel(panel, this, "IDD_CROSSPLOT")) {
        zvError("Code Error in zvQuadSashCanvas::CreateQuadSash. Could not create FWHM panel", GetParent());
        return false;
    }
    panel->plotLife = wxDynamicCast(panel->FindWindow(wxXmlResource::GetXRCID("IDC_PLOTLIFE")), wxRadioBox);
    for (const char* n : kReadouts)
        if (wxTextCtrl* t = Readout(panel, n)) {
            // The fields only display; their texts are set through SetReadout.
            t->SetEditable(false);
            t->SetBackgroundColour(wxColour(211, 211, 211));
        }
    panel->Bind(wxEVT_BUTTON, &QuadPanel::OnPlotHSection, panel, 6213);
    panel->Bind(wxEVT_BUTTON, &QuadPanel::OnPlotVSection, panel, 6214);
    panel->Bind(wxEVT_LEFT_DOWN, &QuadPanel::OnMouseEvent, panel);
    panel->Bind(wxEVT_LEFT_UP, &QuadPanel::OnMouseEvent, panel);
    panel->Bind(wxEVT_MOTION, &QuadPanel::OnMouseEvent, panel);
    panel->Bind(wxEVT_ENTER_WINDOW, &QuadPanel::OnMouseEvent, panel);
    panel->Bind(wxEVT_LEAVE_WINDOW, &QuadPanel::OnMouseEvent, panel);
    // Set last, once all panes exist. DoPaint, PaintOverlayExtras and OnMouseEvent test it, so an
    // early return above leaves them inactive.
    created = true;
    Refresh(true);
    return true;
}

void zvQuadSashCanvas::SetReadout(const char* name, double value)
{
    if (wxTextCtrl* t = Readout(panel, name)) {
        char buf[64];
        // Shows the magnitude with five significant digits, padded to seven characters: -3.2
        // appears as 3.2 with four blanks before it.
        std::snprintf(buf, sizeof buf, "%7.5g", std::fabs(value));
        // ChangeValue, unlike SetValue, sends no text event, so filling a field can't set off a
        // handler.
        t->ChangeValue(buf);
    }
}

void zvQuadSashCanvas::BuildCrossSections(double x, double y)
{
    // Without data, positions or charts there is nothing to cut, and the call has no effect.
    if (!map || !map->data || !map->xData || !map->yData || !hChart || !vChart) return;
    pickX = x;
    pickY = y;
    const int ix = map->GetXDataIndex(x), iy = map->GetYDataIndex(y);
    // A position without an index in the data leaves the charts and read-outs as they are.
    if (ix < 0 || iy < 0) return;
    const int xl = map->ixLo, xh = map->ixHi, yl = map->iyLo, yh = map->iyHi;

    // The row of the map through the pick, one value for each x index from xl to xh.
    std::vector<float> across(size_t(xh - xl + 1));
    for (int i = xl; i <= xh; ++i) across[size_t(i - xl)] = map->data[i][iy];
    double hw[3];
    // The pointer is shifted back by xl so that the map's indices fit the short array: with xl =
    // 10, index 10 reads its first element. Positions and values then share one index range, as
    // zvFindPeak expects. The column below is handled the same way.
    ProfileWidths(map->xData, across.data() - xl, xl, xh, hw);
    hChart->Unalloc();
    // The positions without a title of their own: the map's, right above,
    // names them, and the short pane has room for one line of numbers.
    hChart->SetXData(map->xData, "", 0);
    hChart->SetYData(across.data() - xl, map->zTitle, 0);
    if (zvChartAxis* a = hChart->Axis(1, false)) a->lineColour = 2;
    hChart->Clear();
    // Its positions numbered under it (the map's own numbers stand above,
    // beyond the map's title, too far to read the cut by), in the bottom
    // border the chart makes for its numbers (-1).
    hChart->SetBorders(1000, 400, -1, 200);
    // The cut's pane is as wide as the map's but much lower: its world
    // units are flatter on the screen, and its text would come out squashed
    // under the axis.  Its text size and aspect follow the pane's shape
    // against the map's, so that its numbers read as the map's do.
    {
        const wxSize size = GetClientSize();
        const RectT<double> fc = hChart->GetCanvasLink().fractions, fm = map->GetCanvasLink().fractions;
        // Pixels per world unit across over those down, of each pane.
        auto shape = [&](const RectT<double>& f, const zvZentavisW& w) {
            return (size.x * (f.x2 - f.x1) / w.worldWidth) / (size.y * (f.y2 - f.y1) / w.worldHeight);
        };
        const double cut = shape(fc, *hChart), top = shape(fm, *map);
        // Take a canvas of 1000 x 1000 split at 0.7 and both worlds at 8000 x 6000. The map's
        // shape is (700 / 8000) / (700 / 6000) = 0.75 and the cut's (700 / 8000) / (300 / 6000) =
        // 1.75, so k is about 2.33. The limits 0.25 and 4 keep the text usable in extreme panes,
        // and a pane dragged down to nothing gets 1.
        const double k = cut > 0 && top > 0 && std::isfinite(cut / top) ? std::clamp(cut / top, 0.25, 4.0) : 1.0;
        // Scaled from the library defaults, not from the chart's present values; otherwise the
        // factor would pile up with each pick.
        hChart->aspect = float(zvp().aspect * k);
        hChart->fontsize = float(zvp().fontsize * k);
    }
    hChart->Plot();

    std::vector<float> down(size_t(yh - yl + 1));
    for (int j = yl; j <= yh; ++j) down[size_t(j - yl)] = map->data[ix][j];
    double vw[3];
    ProfileWidths(map->yData, down.data() - yl, yl, yh, vw);
    vChart->Unalloc();
    // Here the values run along x and the positions along y, so the curve stands upright beside
    // the map.
    vChart->SetXData(down.data() - yl, map->zTitle, 0);
    vChart->SetYData(map->yData, map->yTitle, 0);
    if (zvChartAxis* a = vChart->Axis(1, false)) a->lineColour = 2;
    vChart->Clear();
    // Bottom and top match the map's borders, and both panes span the same height, so a position
    // in the cut stands level with the same position in the map.
    vChart->SetBorders(200, 200, 1000, 200);
    vChart->ShowAxis(1, false);
    vChart->Plot();

    // The value of the data sample at the pick's indices, not interpolated between samples.
    amplitude = map->data[ix][iy];
    SetReadout("IDC_HPOS", pickX);
    SetReadout("IDC_VPOS", pickY);
    if (panel) {
        // Read back from the field after SetReadout has filled it, so that the comparison in
        // QuadPanel::OnMouseEvent is made against exactly the text on show.
        if (wxTextCtrl* t = Readout(panel, "IDC_HPOS")) panel->shownX = std::string(t->GetValue().utf8_str());
        if (wxTextCtrl* t = Readout(panel, "IDC_VPOS")) panel->shownY = std::string(t->GetValue().utf8_str());
    }
    SetReadout("IDC_FWHMH", hw[0]);
    SetReadout("IDC_EWIDTHH", hw[1]);
    SetReadout("IDC_E2WIDTHH", hw[2]);
    SetReadout("IDC_FWHMV", vw[0]);
    SetReadout("IDC_EWIDTHV", vw[1]);
    SetReadout("IDC_E2WIDTHV", vw[2]);
    SetReadout("IDC_AMPLITUDE", amplitude);
    picked = true;
    Refresh(true);
}

// The map's share of the canvas in client pixels; an empty rectangle without a map.
RectT<int> zvQuadSashCanvas::MapPane() const
{
    const wxSize s = GetClientSize();
    const RectT<double> f = map ? map->GetCanvasLink().fractions : RectT<double>(0, 0, 0, 0);
    return RectT<int>(int(s.x * f.x1), int(s.y * f.y1), int(s.x * f.x2), int(s.y * f.y2));
}

wxPoint zvQuadSashCanvas::MapPixel(double x, double y) const
{
    if (!map) return wxPoint(-1, -1);
    // the map's device mapping gives the canvas pixel itself
    const PointT<int> d = map->ToDevice(PointT<double>(x, y), map->defaultCursor);
    return wxPoint(d.x, d.y);
}

void zvQuadSashCanvas::DrawIntersectionMarkers(wxDC& dc, int x, int y, bool hover, bool dashed)
{
    const RectT<int> p = MapPane();
    wxPen pen(wxColour(3, 96, 188), hover ? 1 : 2, dashed ? wxPENSTYLE_LONG_DASH : wxPENSTYLE_SOLID);
    dc.SetPen(pen);
    zrSetRasterOp(dc, wxCOPY);
    // Without a pick, the fixed point lies far off any canvas, so no hover line can coincide with
    // it.
    const wxPoint fixed = picked ? MapPixel(pickX, pickY) : wxPoint(-100000, -100000);
    // A hover line on the same pixel column or row as the pick's line is left out, so the pick's
    // solid line isn't overdrawn with dashes.
    if (!(hover && x == fixed.x)) dc.DrawLine(x, p.y1, x, p.y2);
    if (!(hover && y == fixed.y)) dc.DrawLine(p.x1, y, p.x2, y);
    dc.SetPen(*wxBLACK_PEN);
}

void zvQuadSashCanvas::DoPaint(wxDC* dc, RectT<int> paintArea, bool mono)
{
    if (!created || !dc) return;
    zvCanvas::DoPaint(dc, paintArea, mono);
    // The sash is laid out in client pixels, so the origin and scale are put back to neutral after
    // the widgets have been painted.
    dc->SetDeviceOrigin(0, 0);
    dc->SetUserScale(1, 1);
    const wxSize s = GetClientSize();
    // The seven lines of a sash are centred on the split: at 700 pixels they cover 697 to 703.
    // OnMouseEvent accepts a slightly wider band, up to 4 pixels either side.
    const int bx = int(float(s.x) * splitX - 3), by = int(float(s.y) * splitY - 3);
    const wxPen* pens[7] = {wxBLACK_PEN, wxMEDIUM_GREY_PEN, wxGREY_PEN, wxLIGHT_GREY_PEN,
                            wxWHITE_PEN, wxLIGHT_GREY_PEN,  wxGREY_PEN};
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
    for (int i = 0; i < 7; ++i) {
        dc->SetPen(*pens[i]);
        dc->DrawLine(bx + i, 0, bx + i, s.y);
        dc->DrawLine(0, by + i, s.x, by + i);
    }
    // Where the two sashes cross, the shades of one would cut through the other. Nested squares,
    // shrinking by a pixel from the same corner, join them.
    for (int i = 0; i < 7; ++i) {
        dc->SetPen(*pens[i]);
        dc->DrawRectangle(bx, by, 7 - i, 7 - i);
    }
    dc->SetPen(*wxBLACK_PEN);
    if (panel) {
        // the read-out pane's corners: inside the canvas, right of and
        // below the sash lines
        const wxRect want(wxPoint(bx + 8, by + 8), wxPoint(std::max(bx + 8, s.x - 5), std::max(by + 8, s.y - 5)));
        // The panel is moved only if its place has changed; a resize in each paint could bring on
        // further paints.
        if (panel->GetRect() != want) panel->SetSize(want);
    }
}

void zvQuadSashCanvas::PaintOverlayExtras(wxDC& dc)
{
    if (!created) return;
    const wxSize s = GetClientSize();
    // The hover lines go first, so the pick's markers and the dragged sash lines lie on top of
    // them.
    if (hoverX >= 0) DrawIntersectionMarkers(dc, hoverX, hoverY, true, true);
    if (picked) {
        const wxPoint p = MapPixel(pickX, pickY);
        DrawIntersectionMarkers(dc, p.x, p.y, false, false);
    }
    if (draggingX || draggingY) {
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(dragLineX, 0, dragLineX, s.y);
        dc.DrawLine(0, dragLineY, s.x, dragLineY);
    }
}

void zvQuadSashCanvas::OnMouseEvent(wxMouseEvent& e)
{
    if (!created) {
        e.Skip();
        return;
    }
    const wxSize s = GetClientSize();
    const int W = s.x, H = s.y;
    const int x = e.GetX(), y = e.GetY();
    const int sashX = int(W * splitX), sashY = int(H * splitY);
    if (e.Leaving()) {
        if (hoverX >= 0) {
            hoverX = hoverY = -1;
            RefreshOverlay();
        }
        return;
    }
    const bool nearY = std::abs(y - sashY) < 5, nearX = std::abs(x - sashX) < 5;
    const bool dragging = draggingX || draggingY;
    // Moving means motion with no button held. Over the map the position is kept for the hover
    // lines; elsewhere they vanish and the cursor tells which sash can be taken.
    if (e.Moving() && !dragging) {
        if (GetWidget(x, y) == map) {
            SetCursor(wxCursor(wxCURSOR_ARROW));
            hoverX = x;
            hoverY = y;
        } else {
            hoverX = hoverY = -1;
            const char* name = nearX && nearY ? "IDB_ZV_quadcanvdouble"
                               : nearX        ? "IDB_ZV_quadcanvhoriz"
                               : nearY        ? "IDB_ZV_quadcanvvertical"
                                              : nullptr;
            if (name) {
                wxImage img = zrGetMaskedBitmap(name, nullptr, zrCoreModule()).ConvertToImage();
                // The hot spot is set to the middle of the picture, so the point that grabs the
                // sash is where the cursor appears to be.
                img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, img.GetWidth() / 2);
                img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, img.GetHeight() / 2);
                SetCursor(img.IsOk() ? wxCursor(img) : wxCursor(wxCURSOR_SIZING));
            } else {
                SetCursor(wxCursor(wxCURSOR_ARROW));
            }
        }
        RefreshOverlay();
        return;
    }
    if (e.LeftDown()) {
        // At the crossing both distances are small and both sashes are dragged together.
        if (nearY) {
            draggingY = true;
            draggingX = nearX;
        } else if (nearX) {
            draggingX = true;
        } else {
            if (map && GetWidget(x, y) == map) {
                // The pixel is turned into the map's own coordinates, which the cuts and read-outs
                // work in.
                const PointT<double> u = map->ToUser(PointT<int>(x, y), map->defaultCursor);
                BuildCrossSections(u.x, u.y);
            }
            return;
        }
        // With the mouse captured, the button's release is received even outside the window, so a
        // drag can't be left hanging.
        if (!HasCapture()) CaptureMouse();
        // The sash that isn't dragged keeps its line at its present place, since the overlay draws
        // both.
        dragLineX = draggingX ? x : sashX;
        dragLineY = draggingY ? y : sashY;
        RefreshOverlay();
        return;
    }
    if (e.Dragging() && dragging) {
        // Only the overlay lines follow the mouse; the panes keep their size until the button is
        // released, so the charts aren't repainted at each step.
        dragLineX = draggingX ? x : sashX;
        dragLineY = draggingY ? y : sashY;
        RefreshOverlay();
        return;
    }
    if (e.LeftUp()) {
        // The capture is given up before anything else, whether or not a drag was going on.
        if (HasCapture()) ReleaseMouse();
        if (!dragging) return;
        // a sash dragged past the window's edge stops at it
        auto clamp = [](float f) { return f < 0 ? 0.f : (f > 1 ? 1.f : f); };
        // A release at x = 840 in a window 1000 wide gives 0.84, one at -20 gives 0. A window
        // without size leaves the split alone.
        if (draggingX && W > 0) splitX = clamp(float(x) / float(W));
        if (draggingY && H > 0) splitY = clamp(float(y) / float(H));
        // The three widgets have to get their new shares together, so that they still meet at the
        // split. The panel has none; DoPaint places it from the split during the refresh below.
        if (map) map->GetCanvasLink().fractions = RectT<double>(0, 0, splitX, splitY);
        if (hChart) hChart->GetCanvasLink().fractions = RectT<double>(0, splitY, splitX, 1);
        if (vChart) vChart->GetCanvasLink().fractions = RectT<double>(splitX, 0, 1, splitY);
        draggingX = draggingY = false;
        Refresh(true);
        return;
    }
}
