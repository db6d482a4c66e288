// The hypercube view: one plot per pair of neighbouring variables, the
// points as dots or as boxes coloured by value.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "ostrakine/windows/oswindows.h"
#include "zrcore/dialogs/zrchoice.h"
#include "zrcore/dialogs/zrpropertypanel.h"

namespace {

// The clock is steady, so the difference of two readings stays right when the system time is
// changed. A single reading means nothing alone; AddPoint and DrawBoxes use differences.
double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A zero range counts as 1: distances and boxes stay finite.
double Range(double lo, double hi) { return hi - lo == 0 ? 1 : hi - lo; }

const double kBoxRedrawInterval = 0.2;

}  // namespace

// The mode and slider handlers are also called directly by SetMode and SetFilter, so whatever a
// user's choice must trigger belongs in the handlers.
wxBEGIN_EVENT_TABLE(HyperCubeOutputPanel, OutputPanel)
    EVT_SIZE(HyperCubeOutputPanel::OnSize)
    EVT_BUTTON(HyperCubeOutputPanel::ID_CHOOSEGRAPHS, HyperCubeOutputPanel::OnChooseGraphs)
    EVT_COMBOBOX(HyperCubeOutputPanel::ID_MODE, HyperCubeOutputPanel::OnModeChoice)
    EVT_SLIDER(HyperCubeOutputPanel::ID_FILTER, HyperCubeOutputPanel::OnFilterSlider)
wxEND_EVENT_TABLE()

HyperCubeOutputPanel::HyperCubeOutputPanel(wxWindow* parent, OptimiserPanel* owner) : OutputPanel(parent, owner)
{
    mChoose = new wxButton(this, ID_CHOOSEGRAPHS, "Choose Graphs");
    mMode = new zrChoice(this, ID_MODE);
    // The order of the items fixes the mode numbers used throughout: 0 draws dots, 1 and 2 draw
    // boxes and differ in the colour scheme. A new item in between would shift them.
    for (const char* item : {"points view", "RGB view", "shade view"}) mMode->Append(item);
    mMode->SetSelection(0);
    mLabel = new wxStaticText(this, 0, "colour filter:");
    mFilter = new wxSlider(this, ID_FILTER, 0, 0, 100, wxDefaultPosition, wxSize(150, -1), wxSL_HORIZONTAL | wxSL_LABELS);
    // The tools in a row at the top, each as wide as its text needs (the
    // mode choice at least 100 pixels, the slider 150); the plots below.
    mMode->InvalidateBestSize();
    mMode->SetMinSize(wxSize(std::max(100, mMode->GetBestSize().x), -1));
    auto* tools = new wxBoxSizer(wxHORIZONTAL);
    tools->Add(mChoose, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    tools->Add(mMode, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    tools->Add(mLabel, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    tools->Add(mFilter, 0, wxALIGN_CENTER_VERTICAL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(tools, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    SetSizer(top);
    // The pairs must exist first, as Rebuild makes the canvases from them.
    OnRunStart();
    Rebuild();
}

int HyperCubeOutputPanel::Mode() const { return mMode->GetSelection(); }

// Columns are the square root of n rounded to nearest, rows whatever is then needed to hold n. For
// n = 5 the root is 2.24, giving 2 columns and 3 rows; for n = 7 it is 2.65, giving 3 columns and
// 3 rows.
void HyperCubeOutputPanel::Tiling(int n, int& cols, int& rows)
{
    const double r = std::sqrt(double(n));
    cols = int(r);
    if (r - cols > 0.5) ++cols;
    // With n = 0 the root is 0, and the division below would fail.
    if (cols < 1) cols = 1;
    rows = (n + cols - 1) / cols;
}

// Goes back to the neighbouring pairs, dropping a choice made in the dialog. Numbers start at 1:
// four variables give (1,2), (2,3), (3,4), and fewer than two give no pair. The canvases stay as
// they are until Rebuild.
void HyperCubeOutputPanel::OnRunStart()
{
    mPairs.clear();
    const int v = RunParms().indepvarlist.size();
    for (int i = 1; i < v; ++i) mPairs.push_back({i, i + 1});
}

// Starts with empty plots: the sorted list, the redraw timing and the canvases are all dropped.
// Points have to be fed in again through AddPoint.
void HyperCubeOutputPanel::Rebuild()
{
    mSorted.clear();
    mBoxPending = false;
    // A negative time means that no boxes were drawn yet, so the first redraw of a live run does
    // not wait.
    mLastBoxDraw = -1;
    mLastBoxCost = 0;
    // The canvases are child windows and go through Destroy; the pointers are cleared right after,
    // as they are no longer valid.
    for (SelectableCanvas* c : mCanvases) c->Destroy();
    mCanvases.clear();
    const List<IndepVar>& vars = RunParms().indepvarlist;
    for (const auto& pr : mPairs) {
        if (pr.first > vars.size() || pr.second > vars.size()) continue;
        const IndepVar& a = vars[pr.first];
        const IndepVar& b = vars[pr.second];
        // The corners run left, top, right, bottom. Values grow upwards, so the top is b's maximum
        // and the bottom its minimum; DrawBoxes reads y1 and y2 the same way.
        auto* c = new SelectableCanvas(this, RectT<double>(a.minval, b.maxval, a.maxval, b.minval),
                                       wxString::FromUTF8(a.name.Chars()), wxString::FromUTF8(b.name.Chars()),
                                       wxDefaultPosition, wxDefaultSize);
        // The slider's 0 to 100 becomes 0 to 1, so 25 gives 0.25. New canvases take over the
        // slider's and the mode's present state, which therefore outlasts a rebuild.
        c->plot.filter = mFilter->GetValue() / 100.0;
        c->plot.scheme = Mode() == 2 ? 1 : 0;
        mCanvases.push_back(c);
    }
    LayoutPlots();
}

void HyperCubeOutputPanel::OnSize(wxSizeEvent&) { LayoutPlots(); }

void HyperCubeOutputPanel::LayoutPlots()
{
    const wxSize s = GetClientSize();
    // Comes before the test for no canvases, so that the tools are placed even when there is no
    // plot.
    Layout();
    const int n = int(mCanvases.size());
    if (n == 0) return;
    int cols = 1, rows = 1;
    Tiling(n, cols, rows);
    // The plots below the tools: a strip of 65 pixels, more when the
    // tools need it.
    const int strip = GetSizer() ? std::max(65, GetSizer()->CalcMin().y + 5) : 65;
    const int h = s.y - strip;
    for (int k = 1; k <= n; ++k) {
        // k counts from 1, row and column from 0. With 3 columns, k = 5 gives row (5 + 2) / 3 - 1
        // = 1 and column 5 - 3 - 1 = 1, the middle of the second row.
        const int r = (k + cols - 1) / cols - 1;
        const int c = k - r * cols - 1;
        // Multiplying before dividing keeps rounding from adding up across the row: a width of 100
        // in 3 columns starts them at 0, 33 and 66.
        mCanvases[size_t(k - 1)]->SetSize(c * s.x / cols, strip + r * h / rows, s.x / cols, h / rows);
        mCanvases[size_t(k - 1)]->Redraw();
    }
}

// Data that is missing or of another type fails the cast and is ignored. The end of a run draws
// only if AddPoint had put off a redraw.
void HyperCubeOutputPanel::OnRunEvent(int id, OptBaseData* data)
{
    if (id == OPTEVT_POINTADDED) {
        if (const OptPointData* p = dynamic_cast<const OptPointData*>(data)) AddPoint(*p);
    } else if (id == OPTEVT_RUNFINISHED && mBoxPending) {
        DrawBoxes();
    }
}

// Dots are added to the plots at once and are not kept here. Boxes depend on the other points, so
// the point is sorted into mSorted and the whole picture is drawn anew.
void HyperCubeOutputPanel::AddPoint(const OptPointData& point)
{
    const int s = Mode();
    if (s == 0) {
        for (size_t k = 0; k < mCanvases.size() && k < mPairs.size(); ++k) {
            const int i = mPairs[k].first, j = mPairs[k].second;
            if (i > point.pars.size() || j > point.pars.size()) continue;
            UICGraph& g = mCanvases[k]->plot;
            g.SetPen(point.objval, wxPENSTYLE_SOLID, 1);
            g.SetBrush(point.objval, wxBRUSHSTYLE_SOLID);
            g.DrawPoint(PointT<double>(point.pars[i], point.pars[j]), 2);
            mCanvases[k]->Redraw();
        }
        // Remembers which kind of picture the canvases hold; OnModeChoice compares it with the new
        // mode.
        mDrawnMode = s;
        return;
    }
    if (s > 2) return;
    const bool maximise = RunParms().maximise == 1;
    // Keeps the list from worst to best, so that better points are drawn later and lie on top.
    // When minimising, a new 5 in 9, 5, 2 stops at the 2 and gives 9, 5, 5, 2: equal values keep
    // their order of arrival. If nothing better is found, the point goes to the end.
    size_t at = mSorted.size();
    for (size_t k = 0; k < mSorted.size(); ++k)
        if (maximise ? mSorted[k]->objval > point.objval : mSorted[k]->objval < point.objval) {
            at = k;
            break;
        }
    // The list holds the node's own records, which live as long as its
    // point list; the event's point is the node's last one.
    const List<OptPointData*>& pl = mNode->getPointList();
    const OptPointData* own = &point;
    // Searching from the end finds a live point at the first step. Without a matching number the
    // event's own point is used.
    for (int k = pl.size(); k >= 1; --k)
        if (pl[k]->evalNumber == point.evalNumber) {
            own = pl[k];
            break;
        }
    mSorted.insert(mSorted.begin() + long(at), own);
    // Waits until the list has as many points as the node. When a run of 200 points is replayed
    // into an empty list, the first 199 calls end here and the boxes are drawn once.
    if (int(mSorted.size()) < pl.size()) return;
    // A live run redraws at most every 0.2 s, and never sooner than twenty
    // times the last redraw took, so that redraws stay a small share of the
    // run as they grow with the points; the run's end draws the last
    // picture.  Each redraw is a full pass over all points, so one per point
    // would make a run's drawing cubic.
    if (mNode->IsRunning() && !mReplaying) {
        const double now = Seconds();
        // A last redraw of 0.05 s asks for a wait of 1 s; one of 0.004 s would ask for 0.08 s, so
        // the 0.2 s apply.
        const double wait = std::max(kBoxRedrawInterval, 20 * mLastBoxCost);
        if (mLastBoxDraw >= 0 && now - mLastBoxDraw < wait) {
            mBoxPending = true;
            return;
        }
    }
    DrawBoxes();
}

// Each point gets a box sized by its distance to the nearest of the worse points before it in
// mSorted, and later boxes cover earlier ones. The order of the list is therefore part of the
// picture.
void HyperCubeOutputPanel::DrawBoxes()
{
    mBoxPending = false;
    const double start = Seconds();
    ++mBoxRedraws;
    const int s = Mode();
    for (size_t k = 0; k < mCanvases.size() && k < mPairs.size(); ++k) {
        const int i = mPairs[k].first, j = mPairs[k].second;
        SelectableCanvas* c = mCanvases[k];
        const RectT<double> r = c->plot.rect;
        // Distances are measured in fractions of each variable's range, so that a variable with
        // large numbers does not outweigh the other.
        const double w = Range(r.x1, r.x2), h = Range(r.y2, r.y1);
        UICGraph& g = c->plot;
        g.Clear();
        for (size_t m = 0; m < mSorted.size(); ++m) {
            const OptPointData& p = *mSorted[m];
            if (i > p.pars.size() || j > p.pars.size()) continue;
            const double x = p.pars[i], y = p.pars[j];
            g.SetPen(p.objval, wxPENSTYLE_SOLID, 1);
            g.SetBrush(p.objval, wxBRUSHSTYLE_SOLID);
            // The edges start at those of the plot, so the first and worst point fills it as the
            // background.
            double ls = r.x1, rs = r.x2, bs = r.y2, ts = r.y1;
            if (m >= 1) {
                double best = 0;
                for (size_t q = 0; q < m; ++q) {
                    const OptPointData& e = *mSorted[q];
                    const double dx = (e.pars[i] - x) / w, dy = (e.pars[j] - y) / h;
                    const double d2 = dx * dx + dy * dy;
                    if (q == 0 || (d2 > 0 && d2 < best)) best = d2;
                }
                // The nearest distance is turned back into the units of each axis, and the box
                // reaches half of it to either side. An edge stays at the plot's border when the
                // point is no farther from it than the full distance. On a range of 0 to 10 with
                // rr = 0.2, rw is 2: a point at 5 gets 4 to 6, a point at 1 gets 0 to 2.
                const double rr = std::sqrt(best), rw = rr * w, rh = rr * h;
                if (x - r.x1 > rw) ls = x - rw / 2;
                if (r.x2 - x > rw) rs = x + rw / 2;
                if (y - r.y2 > rh) bs = y - rh / 2;
                if (r.y1 - y > rh) ts = y + rh / 2;
            }
            g.DrawRectangle(RectT<double>(ls, ts, rs, bs));
        }
        c->Redraw();
    }
    mDrawnMode = s;
    mLastBoxDraw = Seconds();
    // Includes the canvases' Redraw calls; AddPoint derives its next wait from this cost.
    mLastBoxCost = mLastBoxDraw - start;
}

// The mark goes into the canvas's separate marker graph, so moving it leaves the drawn points
// alone. A point without parameters leaves the previous mark standing.
void HyperCubeOutputPanel::OnSelectedPoint(const OptPointData& point)
{
    if (point.pars.size() == 0) return;
    for (size_t k = 0; k < mCanvases.size() && k < mPairs.size(); ++k) {
        const int i = mPairs[k].first, j = mPairs[k].second;
        if (i > point.pars.size() || j > point.pars.size()) continue;
        UICGraph& m = mCanvases[k]->marker;
        m.Clear();
        m.SetPen(wxColour(0, 0, 0), wxPENSTYLE_SOLID, 1);
        m.SetBrush(wxColour(0, 0, 0), wxBRUSHSTYLE_SOLID);
        m.DrawPoint(PointT<double>(point.pars[i], point.pars[j]), 4);
        mCanvases[k]->Redraw();
    }
}

// Finds the point nearest to the click in the clicked plot's two variables, with distances scaled
// by their ranges, and asks for its selection. The mark itself is drawn in OnSelectedPoint.
void HyperCubeOutputPanel::OnCanvasClick(double x, double y, SelectableCanvas* canvas)
{
    const List<OptPointData*>& pl = mNode->getPointList();
    if (pl.size() == 0) return;
    int taken = 1;
    for (size_t k = 0; k < mCanvases.size() && k < mPairs.size(); ++k) {
        if (mCanvases[k] != canvas) continue;
        const int i = mPairs[k].first, j = mPairs[k].second;
        const List<IndepVar>& vars = RunParms().indepvarlist;
        if (i > vars.size() || j > vars.size()) break;
        const double wi = Range(vars[i].minval, vars[i].maxval), wj = Range(vars[j].minval, vars[j].maxval);
        const bool maximise = RunParms().maximise == 1;
        double best = 0;
        for (int t = 1; t <= pl.size(); ++t) {
            const OptPointData& p = *pl[t];
            if (i > p.pars.size() || j > p.pars.size()) continue;
            const double dx = (x - p.pars[i]) / wi, dy = (y - p.pars[j]) / wj;
            const double d = dx * dx + dy * dy;
            if (t == 1) {
                best = d;
                continue;
            }
            const double takenVal = pl[taken]->objval;
            const bool better = maximise ? p.objval > takenVal : p.objval < takenVal;
            // Both distances are squared. Differences below 1e-5 count as a tie, which the better
            // objective value wins: with best = 0.000004 and d = 0.000009, a better point takes
            // over although it is slightly farther away.
            if (best - 1e-5 > d || (std::fabs(d - best) < 1e-5 && better)) {
                taken = t;
                best = d;
            }
        }
        break;
    }
    RequestPointSelection(mNode, taken);
}

void HyperCubeOutputPanel::SetMode(int s)
{
    mMode->SetSelection(s);
    wxCommandEvent e(wxEVT_COMBOBOX, ID_MODE);
    e.SetInt(s);
    OnModeChoice(e);
}

// Dots and boxes are built in different ways, so a change between them replays the run. Between
// the two box modes the stored drawing is kept and just the colour scheme changes.
void HyperCubeOutputPanel::OnModeChoice(wxCommandEvent&)
{
    const int s = Mode();
    if ((mDrawnMode == 0 && s > 0) || (mDrawnMode > 0 && s == 0)) {
        ReplayRun();
        // AddPoint and DrawBoxes set this when points arrive; a run without points would otherwise
        // leave the old mode recorded.
        mDrawnMode = s;
    } else if (s >= 1) {
        for (SelectableCanvas* c : mCanvases) {
            c->plot.scheme = s == 2 ? 1 : 0;
            c->Redraw();
        }
    }
}

void HyperCubeOutputPanel::SetFilter(int value)
{
    mFilter->SetValue(value);
    wxCommandEvent e(wxEVT_SLIDER, ID_FILTER);
    OnFilterSlider(e);
}

// The filter is a property of each canvas's plot, so a redraw is enough and the points need not be
// replayed.
void HyperCubeOutputPanel::OnFilterSlider(wxCommandEvent&)
{
    for (SelectableCanvas* c : mCanvases) {
        c->plot.filter = mFilter->GetValue() / 100.0;
        c->Redraw();
    }
}

void HyperCubeOutputPanel::OnChooseGraphs(wxCommandEvent&)
{
    // The dialog holds a reference to mPairs and changes it in its GetData, so the replay
    // afterwards works with the new pairs.
    auto* d = new SelectHyperCubesDialog(this, mNode, mPairs);
    d->DoExecute();
    ReplayRun();
}

// ---------------------------------------------------------------- pair dialog

SelectHyperCubesDialog::SelectHyperCubesDialog(wxWindow* parent, OptimiserNode* node,
                                               std::vector<std::pair<int, int>>& pairs)
    : DDialog(parent, "ID_HYPERCUBEDIALOG", 0), mPairs(pairs)
{
    mEditor = new PropertyEditorPnl(this, 0, 0, false);
    PlaceAtPlaceholder(mEditor, this, 30646, nullptr);
    const List<IndepVar>& vars = node->getRunParms().indepvarlist;
    const int v = vars.size();
    // Entry i stands for the pair (i, i + 1) and entry 0 is unused: three variables give a size of
    // 3 with entries 1 and 2 in use. The size is fixed before the editor is given the entries and
    // must not change while it uses them.
    mFlags.assign(size_t(v > 1 ? v : 1), 0);
    for (int i = 1; i < v; ++i) {
        for (const auto& pr : mPairs)
            if (pr.first == i && pr.second == i + 1) mFlags[size_t(i)] = 1;
        const std::string caption = std::string("(") + vars[i].name.Chars() + "," + vars[i + 1].name.Chars() + ")";
        // The choices stand in the order of the flag's values, 0 for hide and 1 for show.
        mEditor->AddProp(caption.c_str(), "", mFlags[size_t(i)], "hide;show", nullptr, false);
    }
    mEditor->Execute(false);
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
}

void SelectHyperCubesDialog::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // The two buttons set every flag at once, 30694 to show and 30693 to hide, and SetData brings
    // the editor up to date. The pairs themselves change only in GetData.
    if (event.GetEventType() == wxEVT_BUTTON && (control.GetId() == 30693 || control.GetId() == 30694)) {
        for (size_t i = 1; i < mFlags.size(); ++i) mFlags[i] = control.GetId() == 30694 ? 1 : 0;
        mEditor->SetData();
        return;
    }
    DDialog::OnCommand(control, name, event);
}

void SelectHyperCubesDialog::GetData()
{
    DDialog::GetData();
    // The cell still open for editing is closed before the values are read from the editor.
    mEditor->CloseCell();
    mEditor->GetData();
    // The list is rebuilt from the flags in ascending order: with four variables, the flags 1, 0,
    // 1 give (1,2) and (3,4).
    mPairs.clear();
    for (size_t i = 1; i < mFlags.size(); ++i)
        if (mFlags[i] == 1) mPairs.push_back({int(i), int(i) + 1});
}
