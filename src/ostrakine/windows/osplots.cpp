// The plotting views: the canvas with its plot and marker graphs, the
// line-path view and the tree view of the global method.
#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/menu.h>

#include "ostrakine/windows/oswindows.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/canvas/uilayer.h"

namespace {

// Built on the first call, when a canvas is constructed, and deliberately kept on the heap without
// a delete: all canvases share this one object, and its brush is not destroyed by static cleanup
// at exit, when wxWidgets may already be shut down.
UICClassData& Background()
{
    static UICClassData* data = [] {
        auto* d = new UICClassData;
        d->brush = wxBrush(wxColour(255, 255, 255), wxBRUSHSTYLE_SOLID);
        return d;
    }();
    return *data;
}

// A variable's range; a zero range counts as 1, so that normalising never
// divides by zero.
double Span(double lo, double hi) { return hi - lo == 0 ? 1 : hi - lo; }

}  // namespace

// The range is read from the node at every call, so the same value can give another colour once
// minobjval or maxobjval has moved. Without a node the range is 0 to 0.
wxColour UICDerivedGraph::getColour(double value)
{
    const bool maximise = mNode && mNode->getRunParms().maximise != 0;
    return getScheme(mNode ? mNode->minobjval : 0, mNode ? mNode->maxobjval : 0, value, maximise, filter, scheme);
}

// ---------------------------------------------------------------- canvas

SelectableCanvas::SelectableCanvas(OutputPanel* owner, const RectT<double>& rect, const wxString& xLabel,
                                   const wxString& yLabel, const wxPoint& pos, const wxSize& size)
    : uiCanvas(owner, pos, size, wxWANTS_CHARS, true),
      plot(owner->getNode()),
      marker(owner->getNode()),
      mOwner(owner)
{
    setBackgroundUICClass(Background());
    EnableScrollBars(true, true);
    const int layer = AddLayer(2);
    plot.rect = rect;
    marker.rect = rect;
    // Both graphs go into the same layer, the plot first and the marker after it. They are members
    // of this object, not heap objects.
    AddObject(&plot, layer, false);
    AddObject(&marker, layer, false);
    setUsrRect(rect);
    setRulerLabels(xLabel, yLabel);
}

SelectableCanvas::~SelectableCanvas()
{
    // plot and marker are destroyed before the uiCanvas base is, so the canvas must drop its
    // references to them here, while they still exist.
    ClearObjects();
    delete mPopup;
}

// The three rectangles must stay equal: the views read plot.rect back as the current range, widen
// that copy and hand it in again through here.
void SelectableCanvas::SetRect(const RectT<double>& r)
{
    plot.rect = r;
    marker.rect = r;
    setUsrRect(r);
}

void SelectableCanvas::Redraw()
{
    backBufferValid = false;
    Refresh();
}

// Empties the recordings only. The range stays as it was and the screen keeps the old picture
// until Redraw is called.
void SelectableCanvas::ClearGraphs()
{
    plot.Clear();
    marker.Clear();
}

void SelectableCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>& usr)
{
    uiCanvas::OnMouseEvent(e, usr);
    // Any tool but number 0 has had its event handled by the base call above, and the owning view
    // hears nothing of the click.
    if (getCurrentTool() != 0) return;
    if (e.RightDown()) {
        wxMenu* fresh = new wxMenu;  // first: a failed allocation leaves the old one
        delete mPopup;
        mPopup = fresh;
        mPopup->AppendSeparator();
        uiCanvas::AddCommonMenus(*mPopup, false);
        PopupMenu(mPopup, e.GetPosition());
    } else if (e.LeftDown()) {
        mOwner->OnCanvasClick(usr.x, usr.y, this);
    } else {
        // Moves, releases and other events leave here, so that a pending error is displayed after
        // a click or the menu and not by mere mouse movement.
        return;
    }
    if (int(zrerr()) != 0) zrerr().display(1);
}

wxBEGIN_EVENT_TABLE(SelectableCanvas, uiCanvas)
    EVT_MENU_RANGE(7899, 7999, SelectableCanvas::OnCanvasMenuCommand)
wxEND_EVENT_TABLE()

void SelectableCanvas::OnCanvasMenuCommand(wxCommandEvent& e)
{
    // An error left pending (by the data view's row selection, say) is
    // shown before the command runs, not after some later click.
    if (int(zrerr()) != 0) zrerr().display(1);
    uiCanvas::OnMenuCommand(e);
}

void SelectableCanvas::OnKeyDown(wxKeyEvent& e)
{
    mOwner->OnCanvasKeyDown(e);
    // Skip lets wxWidgets go on with its own handling of the key after the view has seen it.
    e.Skip();
}

// ---------------------------------------------------------------- line path

wxBEGIN_EVENT_TABLE(LinePathOutputPanel, OutputPanel)
    EVT_SIZE(LinePathOutputPanel::OnSize)
    EVT_GRID_CELL_CHANGED(LinePathOutputPanel::OnGridCellChange)
wxEND_EVENT_TABLE()

LinePathOutputPanel::LinePathOutputPanel(wxWindow* parent, OptimiserPanel* owner) : OutputPanel(parent, owner)
{
    // The order is x1, y1, x2, y2 with y1 the upper end: iterations 0 to 10 across, values 0 at
    // the bottom to 1 at the top.
    const RectT<double> r(0, 1, 10, 0);
    mObjPlot = new SelectableCanvas(this, r, "iteration", wxString::FromUTF8(ObjectiveCallString(RunParms()).Chars()),
                                    wxPoint(0, 0), wxSize(0, 0));
    mVarPlot = new SelectableCanvas(this, r, "iteration", "normd. pars.", wxPoint(0, 0), wxSize(0, 0));
    for (wxGrid** g : {&mVarGrid, &mObjGrid}) {
        *g = new wxGrid(this, 0, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
        (*g)->CreateGrid(0, 3);
        (*g)->SetColLabelValue(0, "Name");
        (*g)->SetColLabelValue(1, "");
        (*g)->SetColLabelValue(2, "");
        (*g)->SetRowLabelSize(1);
        (*g)->SetColLabelSize(22);
        // The name column at least as wide as its heading, with the grid's
        // margins.
        wxClientDC dc((*g)->GetGridColLabelWindow());
        dc.SetFont((*g)->GetLabelFont());
        (*g)->SetColSize(0, std::max(42, dc.GetTextExtent("Name").x + 12));
        (*g)->SetColSize(1, 18);
        (*g)->SetColSize(2, 18);
        (*g)->DisableDragRowSize();
    }
    // Both calls are virtual but resolve to this class's versions inside the constructor. They use
    // the canvases and grids, so they must come after all four exist.
    OnRunStart();
    Rebuild();
}

// The upper half holds the objective, the lower half the variables. For a client area of 600 by
// 400, h is 200, each plot is 470 by 170 and each grid runs from x = 480 to 580.
void LinePathOutputPanel::OnSize(wxSizeEvent&)
{
    const wxSize s = GetClientSize();
    const int h = s.y / 2;
    mObjPlot->SetSize(0, 0, s.x - 130, h - 30);
    mObjGrid->SetSize(s.x - 120, 0, 100, h - 30);
    mVarPlot->SetSize(0, h, s.x - 130, h - 30);
    mVarGrid->SetSize(s.x - 120, h, 100, h - 30);
}

// Rebuilds the rows of both grids from the current settings. Every box is ticked again, so a
// choice made for the previous run is lost here, whereas Rebuild leaves the grids alone.
void LinePathOutputPanel::OnRunStart()
{
    auto addRow = [](wxGrid* g, const wxString& name, const wxColour& c) {
        g->AppendRows(1);
        const int r = g->GetNumberRows() - 1;
        g->SetRowLabelValue(r, "");
        g->SetCellValue(r, 0, name);
        g->SetReadOnly(r, 0, true);
        // The grid takes ownership of the renderer and editor it is given, so each row gets new
        // ones.
        g->SetCellRenderer(r, 1, new wxGridCellBoolRenderer);
        g->SetCellEditor(r, 1, new wxGridCellBoolEditor);
        // "1" is the text Checked looks for; the bool editor stores an empty text for an unticked
        // box, which fails the conversion to a number there.
        g->SetCellValue(r, 1, "1");
        g->SetReadOnly(r, 2, true);
        g->SetCellBackgroundColour(r, 2, c);
    };
    for (wxGrid* g : {mVarGrid, mObjGrid})
        if (g->GetNumberRows() > 0) g->DeleteRows(0, g->GetNumberRows());
    const List<IndepVar>& vars = RunParms().indepvarlist;
    const int v = vars.size();
    // The list counts from 1, grid rows and colours from 0: variable j is in row j - 1, and
    // AddPoint relies on that for both the tick and the colour.
    for (int i = 0; i < v; ++i) addRow(mVarGrid, wxString::FromUTF8(vars[i + 1].name.Chars()), CubeColour(i, v - 1));
    const List<ZRString>* names = ChosenSubobjNames(RunParms());
    if (names) {
        // Row 0 is the whole objective, so part k sits in row k and needs no shift when AddPoint
        // asks for its tick.
        addRow(mObjGrid, wxString::FromUTF8(ObjectiveCallString(RunParms()).Chars()), wxColour(255, 0, 0));
        const int m = names->size();
        for (int k = 1; k <= m; ++k) addRow(mObjGrid, wxString::FromUTF8((*names)[k].Chars()), CubeColour(k - 1, m - 1));
    }
    mObjGrid->Show(names != nullptr && names->size() > 0);
}

// mLast is not reset: a run that begins with point 1 draws no line for it and overwrites mLast
// before it is read.
void LinePathOutputPanel::Rebuild()
{
    const RectT<double> r(0, 1, 10, 0);
    for (SelectableCanvas* c : {mObjPlot, mVarPlot}) {
        c->ClearGraphs();
        c->SetRect(r);
    }
    mObjPlot->setRulerLabels("iteration", wxString::FromUTF8(ObjectiveCallString(RunParms()).Chars()));
    mObjPlot->Redraw();
    mVarPlot->Redraw();
}

bool LinePathOutputPanel::Checked(wxGrid* g, int row)
{
    if (row < 0 || row >= g->GetNumberRows()) return false;
    long v = 0;
    return g->GetCellValue(row, 1).ToLong(&v) && v == 1;
}

void LinePathOutputPanel::OnRunEvent(int id, OptBaseData* data)
{
    if (id != OPTEVT_POINTADDED) return;
    if (const OptPointData* p = dynamic_cast<const OptPointData*>(data)) AddPoint(*p);
}

namespace {

// Doubles the height of [lo, hi] upward, then downward, until it holds f;
// true when a bound moved.  Every step moves its bound: where the height is
// 0 or below the bound's rounding, or not finite, the bound goes to f itself.
bool WidenToHold(double& lo, double& hi, double f)
{
    bool moved = false;
    // With the range 0 to 1 and f = 5, hi goes to 2, 4 and then 8. A NaN fails both loop
    // conditions and moves nothing.
    while (f > hi) {
        const double next = hi + (hi - lo);
        hi = next > hi && std::isfinite(next) ? next : f;
        moved = true;
    }
    while (lo > f) {
        const double next = lo - (hi - lo);
        lo = next < lo && std::isfinite(next) ? next : f;
        moved = true;
    }
    return moved;
}

}  // namespace

// Draws the segment from the previous point to this one. The left end is placed at n - 1 with the
// values of mLast, so points must arrive in order, numbered one by one.
void LinePathOutputPanel::AddPoint(const OptPointData& point)
{
    const int n = point.evalNumber;
    const double f = point.objval;
    RectT<double> r1 = mObjPlot->plot.rect, r2 = mVarPlot->plot.rect;
    bool c1 = false, c2 = false;
    // Both plots grow together to keep their iteration axes aligned: point 11 turns 0 to 10 into 0
    // to 20. A single step is enough while the numbers rise by one.
    if (n > r1.x2) {
        r1.x2 += 10;
        r2.x2 += 10;
        c1 = c2 = true;
    }
    if (n < 2) {
        // A span of 0.01 vanishes in the rounding of a large value: the
        // range then had height 0 and could never be doubled.
        const double half = std::isfinite(f) ? std::max(0.01, 1e-9 * std::abs(f)) : 0.01;
        // For f = 3 the range becomes 2.99 to 3.01; for f = 1e12 half is 1000.
        r1.y1 = f + half;
        r1.y2 = f - half;
        c1 = c2 = true;
    } else if (std::isfinite(f)) {
        // The call stands before c1 in the condition, so it still runs when the iteration axis has
        // already grown. y2 is the low end and y1 the high one.
        c1 = WidenToHold(r1.y2, r1.y1, f) || c1;
    }
    if (c1) mObjPlot->SetRect(r1);
    if (c2) mVarPlot->SetRect(r2);
    if (n >= 2) {
        UICGraph& g1 = mObjPlot->plot;
        const int m = point.subobjvals.size();
        // Without parts the objective grid is hidden, so there is no box to ask and the line is
        // drawn regardless.
        const bool whole = m == 0 || Checked(mObjGrid, 0);
        if (whole) {
            g1.SetPen(wxColour(255, 0, 0), wxPENSTYLE_SOLID, 1);
            g1.DrawLine(PointT<double>(n - 1, mLast.objval), PointT<double>(n, f));
        }
        for (int k = 1; k <= m && k <= mLast.subobjvals.size(); ++k) {
            if (!Checked(mObjGrid, k)) continue;
            g1.SetPen(CubeColour(k - 1, m - 1), wxPENSTYLE_SOLID, 1);
            // Parts are plotted by magnitude, so a negative part appears above zero.
            g1.DrawLine(PointT<double>(n - 1, std::abs(mLast.subobjvals[k])),
                        PointT<double>(n, std::abs(point.subobjvals[k])));
        }
        const OptimiserParms& rp = RunParms();
        const int v = point.pars.size();
        UICGraph& g2 = mVarPlot->plot;
        for (int j = 1; j <= v && j <= mLast.pars.size() && j <= rp.indepvarlist.size(); ++j) {
            if (!Checked(mVarGrid, j - 1)) continue;
            // Each variable is scaled to its own limits: with limits 2 and 6 the value 3 is drawn
            // at 0.25. Values within the limits thus fit the fixed 0 to 1 axis, which is never
            // widened.
            const double lo = rp.indepvarlist[j].minval, span = Span(lo, rp.indepvarlist[j].maxval);
            g2.SetPen(CubeColour(j - 1, v - 1), wxPENSTYLE_SOLID, 1);
            g2.DrawLine(PointT<double>(n - 1, (mLast.pars[j] - lo) / span),
                        PointT<double>(n, (point.pars[j] - lo) / span));
        }
    }
    mObjPlot->Redraw();
    mVarPlot->Redraw();
    // Must come after the drawing, which still needs the previous point, and also happens for
    // point 1, which draws no line.
    mLast = point;
}

// The line's ends are taken from the range at this moment, separately for each plot. Clearing
// first keeps one mark at a time.
void LinePathOutputPanel::MarkIteration(int n)
{
    for (SelectableCanvas* c : {mObjPlot, mVarPlot}) {
        c->marker.Clear();
        c->marker.SetPen(wxColour(0, 0, 0), wxPENSTYLE_SOLID, 1);
        c->marker.DrawLine(PointT<double>(n, c->plot.rect.y1), PointT<double>(n, c->plot.rect.y2));
        c->Redraw();
    }
}

void LinePathOutputPanel::OnSelectedPoint(const OptPointData& point)
{
    if (point.pars.size() > 0 && point.evalNumber > 0) MarkIteration(point.evalNumber);
}

void LinePathOutputPanel::OnCanvasClick(double x, double, SelectableCanvas*)
{
    // Truncation picks the iteration at or left of the click: x = 3.9 selects point 3. Clicks
    // before 1 or beyond the last point are ignored.
    const int i = int(x);
    const int size = mNode->getPointList().size();
    if (size >= 1 && i >= 1 && i <= size) RequestPointSelection(mNode, i);
}

void LinePathOutputPanel::OnCanvasKeyDown(wxKeyEvent& e)
{
    // Position 0 means that no listed point is selected, and then neither arrow key does anything.
    // At either end the selection stops and does not wrap round.
    const int p = PointPosition(mNode, mNode->getSelectedPoint().point.evalNumber);
    const int size = mNode->getPointList().size();
    if (e.GetKeyCode() == WXK_RIGHT) {
        if (p != 0 && p < size) RequestPointSelection(mNode, p + 1);
    } else if (e.GetKeyCode() == WXK_LEFT) {
        if (p >= 2) RequestPointSelection(mNode, p - 1);
    }
}

// Ticks are consulted only while AddPoint records lines, so a changed tick takes effect by
// recording the whole run again.
void LinePathOutputPanel::OnGridCellChange(wxGridEvent&) { ReplayRun(); }

// ---------------------------------------------------------------- tree

wxBEGIN_EVENT_TABLE(TreeOutputPanel, OutputPanel)
    EVT_SIZE(TreeOutputPanel::OnSize)
wxEND_EVENT_TABLE()

TreeOutputPanel::TreeOutputPanel(wxWindow* parent, OptimiserPanel* owner) : OutputPanel(parent, owner)
{
    mCanvas = new SelectableCanvas(this, RectT<double>(0, 1, 10, 0), "iteration", "", wxPoint(10, 20),
                                   wxSize(420, 260));
    Rebuild();
}

void TreeOutputPanel::OnSize(wxSizeEvent&)
{
    const wxSize s = GetClientSize();
    mCanvas->SetSize(0, 0, s.x, s.y);
}

// Emptying mLeaves also tells AddBranch that the next split is that of the root. Only the level
// axis is reset; the vertical one stays at 0 to 1.
void TreeOutputPanel::Rebuild()
{
    mDeepest = 0;
    mLeaves.clear();
    mCanvas->ClearGraphs();
    RectT<double> r = mCanvas->plot.rect;
    r.x2 = 10;
    mCanvas->SetRect(r);
    mCanvas->Redraw();
}

void TreeOutputPanel::OnRunEvent(int id, OptBaseData* data)
{
    if (id != OPTEVT_BOXSPLIT) return;
    if (const OptBranchData* b = dynamic_cast<const OptBranchData*>(data)) AddBranch(*b);
}

// mLeaves holds the boxes not yet split. Each owns a vertical band as high as its volume, and a
// split replaces the leaf by its children, stacked from the bottom of that band. Three children of
// volume 1/3 get the centres 1/6, 1/2 and 5/6; splitting the middle one into ninths gives 7/18,
// 1/2 and 11/18.
void TreeOutputPanel::AddBranch(const OptBranchData& branch)
{
    RectT<double> r = mCanvas->plot.rect;
    if (mDeepest > r.x2) {
        r.x2 += 10;
        mCanvas->SetRect(r);
    }
    const double sign = RunParms().maximise ? -1 : 1;
    UICGraph& g = mCanvas->plot;
    // The first split has no leaf to look up, so its parent's number is not checked and the lines
    // start at level 0, half way up.
    if (mLeaves.empty()) {
        double y = 0;
        for (int k = 1; k <= branch.children.size(); ++k) {
            const HRectInfo& c = branch.children[k];
            const double centre = y + c.volume / 2;
            g.SetPen(sign * c.value, wxPENSTYLE_SOLID, 1);
            g.DrawLine(PointT<double>(0, 0.5), PointT<double>(1, centre));
            mLeaves.push_back(TreeDataElt{c, 1, centre});
            y += c.volume;
        }
    } else {
        const size_t count = mLeaves.size();
        for (size_t k = 0; k < count && k < mLeaves.size();) {
            if (mLeaves[k].box.boxNumber != branch.parent.boxNumber) {
                ++k;
                continue;
            }
            // A copy, not a reference: the push_back calls below may reallocate the vector while
            // the leaf's level and centre are still needed.
            const TreeDataElt leaf = mLeaves[k];
            double y = leaf.centre - leaf.box.volume / 2;
            const double level = leaf.level + 1;
            for (int j = 1; j <= branch.children.size(); ++j) {
                const HRectInfo& c = branch.children[j];
                const double centre = y + c.volume / 2;
                if (level > mDeepest) mDeepest = int(level);
                g.SetPen(sign * c.value, wxPENSTYLE_SOLID, 1);
                g.DrawLine(PointT<double>(leaf.level, leaf.centre), PointT<double>(level, centre));
                mLeaves.push_back(TreeDataElt{c, level, centre});
                y += c.volume;
            }
            // k is not advanced, because the erase moves the next leaf into this place.
            mLeaves.erase(mLeaves.begin() + long(k));
        }
    }
    mCanvas->Redraw();
}

void TreeOutputPanel::MarkLeaf(double level, double centre)
{
    UICGraph& m = mCanvas->marker;
    m.Clear();
    m.SetPen(wxColour(0, 0, 0), wxPENSTYLE_SOLID, 1);
    m.SetBrush(wxColour(0, 0, 0), wxBRUSHSTYLE_SOLID);
    m.DrawPoint(PointT<double>(level, centre), 4);
    mCanvas->Redraw();
}

// Only current leaves are searched and the first match wins. When none carries the point's number,
// the earlier mark stays.
void TreeOutputPanel::OnSelectedPoint(const OptPointData& point)
{
    if (point.pars.size() == 0 || mLeaves.empty()) return;
    for (const TreeDataElt& l : mLeaves)
        if (l.box.evalNumber == point.evalNumber) {
            MarkLeaf(l.level, l.centre);
            return;
        }
}

// Picks the leaf nearest in plot units, not pixels, where one level counts as much as the full
// height. A click at (2.4, 0.5) is 0.6 from a leaf at (3, 0.5) but about 0.57 from one at (2,
// 0.9), so the latter is chosen. On a tie the earlier leaf stays.
void TreeOutputPanel::OnCanvasClick(double x, double y, SelectableCanvas*)
{
    if (mLeaves.empty()) return;
    size_t best = 0;
    double d = std::hypot(x - mLeaves[0].level, y - mLeaves[0].centre);
    for (size_t k = 1; k < mLeaves.size(); ++k) {
        const double dk = std::hypot(x - mLeaves[k].level, y - mLeaves[k].centre);
        if (dk < d) {
            d = dk;
            best = k;
        }
    }
    // The leaf knows its evaluation number, while the request wants a position in the point list,
    // hence the conversion.
    RequestPointSelection(mNode, PointPosition(mNode, mLeaves[best].box.evalNumber));
}
