/*
 * Draws the cross-section of a device at one position along its length, and four charts that show
 * how the two guides at a joint meet. UpdateCrossSection drives the canvas: it clears the charts
 * held by the frame, then for a section samples field or index data into frame->xSectionData and
 * plots it, or for a joint has svDrawJointCharts draw the charts and PlaceJointCharts lay them
 * out. While that array is unallocated, the section plot shows the guide's structure instead.
 * ShowJointView puts the same joint charts in a window of their own.
 */
#include "tessolan/windows/devicewindow/svcrosssection.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <wx/menu.h>

#include "tessolan/engines/wgprofile.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svfspacejoint.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/windows/fieldview/svfieldplot.h"
#include "tessolan/windows/fieldview/svsectionframe.h"
#include "tessolan/windows/common/wgutilsgui.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/zentavis/uiczvobject.h"
#include "zrcore/zentavis/zvcanvas.h"
#include "zrcore/zentavis/zvwidget.h"

namespace {

constexpr double kDeg = M_PI / 180;

// A tilt of 90 degrees or more has no finite projection.
bool Drawable(double a) { return std::fabs(a) < 90; }

void Size(WGuide* g, double& w, double& h)
{
    w = h = 0;
    if (g) g->GetSize(w, h);
}

// An L with its corner at (b, b), on the diagonal, and arms that run parallel to the axes out to
// a.
void DrawCorner(zvZentavisW& c, double a, double b)
{
    c.Move(a, b, -1);
    c.Draw(b, b, -1);
    c.Draw(b, a, -1);
}

// Draws both guides along z as parallelograms, by width in the plan view and by height in the side
// view. The left one ends at z = 0, centred on 0; the right one starts at z = d, centred on a,
// with its face turned by tS. A pending error, a null guide or a tilt without a finite projection
// leaves the chart untouched.
void JointProfile(zvZentavisW& chart, WGuide* left, WGuide* right, double a, double t1, double t2, double tS, double d,
                  bool plan)
{
    if (zrerr() || !left || !right || !Drawable(t1) || !Drawable(t2) || !Drawable(t2 - tS)) return;
    double w1, h1, w2, h2;
    Size(left, w1, h1);
    Size(right, w2, h2);
    // A tilted guide shows a face of its width divided by the cosine: 4 wide at 60 degrees gives
    // 8, so a half-face of 4. The tests above keep both cosines above zero.
    const double c1 = std::cos(t1 * kDeg), c2 = std::cos((t2 - tS) * kDeg);
    double g = w1 / (2 * c1), h = w2 / (2 * c2);
    const double gy = h1 / (2 * c1), hy = h2 / (2 * c2);
    double l = std::min(a - h, -g), m = std::max(a + h, g);
    const double ly = std::min(a - hy, -gy), my = std::max(a + hy, gy);
    // The length of guide shown on each side. It is taken from widths and heights together, before
    // the side view swaps in the heights, so both views of a joint get the same z range.
    const double t = std::max(std::fabs(l - m), std::fabs(ly - my));
    if (!plan) {
        l = ly;
        m = my;
        g = gy;
        h = hy;
    }
    const double tan1 = std::tan(t1 * kDeg), tan2 = std::tan((t2 - tS) * kDeg);
    const double sS = std::sin(tS * kDeg), cS = std::cos(tS * kDeg);
    // The two points at the joint come first, then the far end, shifted by t times the tangent: at
    // 45 degrees and t = 4 the left guide's far end lies 4 further along the cross axis than its
    // face.
    const PointT<double> lp[4] = {{0, -g}, {0, g}, {-t, t * tan1 + g}, {-t, t * tan1 - g}};
    const PointT<double> rp[4] = {
        {d - h * sS, a - h * cS}, {d + h * sS, a + h * cS}, {t + d, a + h + t * tan2}, {t + d, a - h + t * tan2}};
    // The range across holds the tilted guides' far ends too: a tilted
    // guide would otherwise run out of its chart over its neighbours.
    for (const PointT<double>* q : {lp, rp})
        for (int k = 0; k < 4; ++k) {
            l = std::min(l, q[k].y);
            m = std::max(m, q[k].y);
        }
    // Half the span is added on each side, so -2..2 becomes -4..4.
    const double L = l - (m - l) / 2, M = m + (m - l) / 2;
    chart.SetBorders(300, 300, 300, 300);
    chart.OpenGraph(96);
    chart.SetXAxis(-t, t + d, 0, "", 32, -1);
    if (plan)
        chart.SetYAxis(M, L, 0, "", 32, -1);
    else
        chart.SetYAxis(L, M, 0, "", 32, -1);
    chart.SelectFill(2);
    chart.UserPolygon(4, lp, -1);
    chart.UserPolygon(4, rp, -1);
    chart.SetXAxis(-t, t + d, 0, "z/um", 16, -1);
    if (plan) {
        chart.SetYAxis(M, L, 0, "x/um", 16, -1);
        chart.SetGraphTitle(1, 0, "PLAN VIEW");
    } else {
        chart.SetYAxis(L, M, 0, "y/um", 16, -1);
        chart.SetGraphTitle(1, 0, "SIDE VIEW");
    }
    chart.End();
}

// Compares the guide edges in the plan direction. Both axes carry the same coordinate, so each
// edge is a corner on the diagonal: the left guide's at -gL and gL, the right guide's, in pen 2,
// at a - gR and a + gR. Edges that line up give corners that coincide: widths 4 and 2 with a = 1
// and no tilt put them at -2, 2 and at 0, 2.
void JointAlignment(zvZentavisW& chart, WGuide* left, WGuide* right, double a, double t1, double t2)
{
    if (zrerr() || !left || !right || !Drawable(t1) || !Drawable(t2)) return;
    double wL, hL, wR, hR;
    Size(left, wL, hL);
    Size(right, wR, hR);
    const double gL = wL / (2 * std::cos(t1 * kDeg)), gR = wR / (2 * std::cos(t2 * kDeg));
    double lo = std::min(a - gR, -gL), hi = std::max(a + gR, gL);
    const double span = hi - lo;
    lo -= span / 2;
    hi += span / 2;
    chart.SetBorders(300, 300, 300, 300);
    chart.OpenGraph(96);
    chart.SetXAxis(lo, hi, 0, "", 32, -1);
    chart.SetYAxis(hi, lo, 0, "", 32, -1);
    chart.UserLine(lo, lo, hi, hi, -1);
    DrawCorner(chart, hi, -gL);
    DrawCorner(chart, hi, gL);
    chart.SelectPen(2);
    DrawCorner(chart, hi, a - gR);
    DrawCorner(chart, hi, a + gR);
    chart.End();
}

// The chart rectangles of the joint view, charts 1 .. 4.
RectT<double> JointRect(int chart, bool simple)
{
    // The simple view shows chart 3 alone, so it can have the whole unit square instead of a
    // quarter.
    if (simple) return RectT<double>(0, 1, 1, 0);
    switch (chart) {
        case 1:
            return RectT<double>(0, 1, 0.5, 0.5);
        case 2:
            return RectT<double>(0.5, 1, 1, 0.5);
        case 3:
            return RectT<double>(0, 0.5, 0.5, 0);
        default:
            return RectT<double>(0.5, 0.5, 1, 0);
    }
}

}  // namespace

// Plots in one of three ways: two guides outlined over each other when wg2 is given, a line
// profile across the width when lateralProfile is set, or else a map over the guide. The V tilts
// stretch heights and the H tilts widths, by 1 / cos, so 60 degrees doubles them; they count only
// with wg2. With null or unallocated samples the single-guide plots show the structure.
void PlotCrossSection(zvZentavisW& chart, const Array2d<float>* samples, int mapMode, int contours, double lower,
                      double upper, WGuide* wg, bool lateralProfile, WGuide* wg2, double xOffset, double yOffset,
                      double tilt1V, double tilt2V, double tilt1H, double tilt2H, double rot1, double rot2)
{
    if (zrerr() || !wg) return;
    double w1, h1, w2, h2;
    Size(wg, w1, h1);
    if (wg2)
        Size(wg2, w2, h2);
    else {
        w2 = w1;
        h2 = h1;
    }
    if (wg2 && !(Drawable(tilt1V) && Drawable(tilt2V) && Drawable(tilt1H) && Drawable(tilt2H))) return;
    chart.SetBorders(0, 0, 0, 0);
    // A white ground and a plot box left clear (black, marked see-through):
    // the outlines drawn in the chart's black pen stand out on white.
    chart.componentColour[0] = zvColour{255, 255, 255};
    chart.componentColour[1] = zvColour{0, 0, 0};
    chart.componentColour[1].flag = 1;
    chart.OpenGraph(12);
    const bool have = samples && samples->alloced();
    if (wg2) {
        const double x = xOffset, y = yOffset;
        const double cV1 = std::cos(tilt1V * kDeg), cV2 = std::cos(tilt2V * kDeg);
        const double cH1 = std::cos(tilt1H * kDeg), cH2 = std::cos(tilt2H * kDeg);
        const double hw1 = w1 / (2 * cH1), hw2 = w2 / (2 * cH2), hh1 = h1 / (2 * cV1), hh2 = h2 / (2 * cV2);
        const double L = std::min(-hw1, x - hw2), R = std::max(hw1, x + hw2);
        const double B = std::min(-hh1, y - hh2), T = std::max(hh1, y + hh2);
        chart.axisipen[0] = chart.axisipen[1] = 6;
        const double K = (R - L) / 2, M = (T - B) / 2;
        chart.SetXAxis(L - K, R + K, 0, "x/um", 16, -1);
        chart.SetYAxis(B - M, T + M, 0, "y/um", 16, -1);
        // These axes are in the guide's own coordinates, with its edge at 0 and the range scaled
        // by the cosine, so an untilted 0..w1 box comes out stretched. For two guides 4 wide, x =
        // 2 and no tilt, K is 3: the chart runs from -5 to 7 and this axis from -3 to 9, which
        // puts the guide's left edge at -2.
        chart.SetXAxis(-(2 * K - hw1 - x / 2) * cH1, (2 * K + hw1 + x / 2) * cH1, 0, "", 32, -1);
        chart.SetYAxis(-(2 * M - hh1 - y / 2) * cV1, (2 * M + hh1 + y / 2) * cV1, 0, "", 32, -1);
        DrawWGStructure(wg, &chart, 0, 0, w1, h1, rot1, 3, -1);
        chart.SetXAxis(-(2 * K - hw2 + x / 2) * cH2, (2 * K + hw2 - x / 2) * cH2, 0, "", 32, -1);
        chart.SetYAxis(-(2 * M - hh2 + y / 2) * cV2, (2 * M + hh2 - y / 2) * cV2, 0, "", 32, -1);
        DrawWGStructure(wg2, &chart, 0, 0, w2, h2, rot2, 7, -1);
    } else if (lateralProfile) {
        chart.SetXAxis(upper, lower, 0, "", 32, -1);
        chart.SetYAxis(0, w1, 0, "", 32, -1);
        if (have) {
            chart.SelectPen(2);
            const int r0 = samples->get_lbd1(), n = samples->get_ubd1() - r0;
            const int col = std::min(samples->get_ubd2(), samples->get_lbd2() + 1);
            // n counts the gaps between rows: 101 rows over a width of 10 give steps of 0.1. A
            // single row has n = 0 and draws no line.
            const double s = n > 0 ? w1 / n : 0;
            const float* const* rows = *samples;
            for (int C = 0; C < n; ++C)
                chart.UserLine(rows[r0 + C][col], C * s, rows[r0 + C + 1][col], (C + 1) * s, -1);
        } else {
            DrawWGStructure(wg, &chart, 0, 0, w1, h1, 0, 1, -1);
        }
    } else {
        chart.SetXAxis(0, w1, 0, "", 32, -1);
        chart.SetYAxis(0, h1, 0, "", 32, -1);
        chart.ZAxis3D(lower, upper, 0, "", 32, -1);
        if (!have) {
            DrawWGStructure(wg, &chart, 0, 0, w1, h1, 0, 1, -1);
        } else {
            float** rows = const_cast<float**>(static_cast<const float* const*>(*samples));
            const int i1 = samples->get_lbd1(), i2 = samples->get_ubd1();
            const int j1 = samples->get_lbd2(), j2 = samples->get_ubd2();
            if (mapMode == 1) {
                chart.ColourMap(rows, nullptr, nullptr, i1, i2, j1, j2, 255, false);
                // Outlines only, and after the map, since filled shapes would cover it. The
                // contour case goes the other way round: the filled structure first, then the
                // lines on top.
                DrawWGStructure(wg, &chart, 0, 0, w1, h1, 0, 3, -1);
            } else if (mapMode == 0) {
                DrawWGStructure(wg, &chart, 0, 0, w1, h1, 0, 1, -1);
                // Fewer than one contour step has no spacing.
                if (contours >= 1) chart.Contour(rows, nullptr, nullptr, i1, i2, j1, j2, (upper - lower) / contours);
            }
        }
    }
    chart.End();
    chart.axisipen[1] = -1;
}

// Fills c1 with the edge alignment, c2 with the plan view, c3 with the cross-section and c4 with
// the side view. Other kinds of joint, or one with a side unset, leave the charts untouched. A
// simple joint keeps length and the S tilts at zero, so its faces are drawn touching at z = 0.
void svDrawJointCharts(zvZentavisW& c1, zvZentavisW& c2, zvZentavisW& c3, zvZentavisW& c4, SVelement* joint)
{
    double ht1 = 0, vt1 = 0, r1 = 0, ht2 = 0, vt2 = 0, r2 = 0, htS = 0, vtS = 0, length = 0;
    SVjoint* j = nullptr;
    if (joint && joint->IsKindOf(SVsimpleJoint::getStaticClassInfo())) {
        auto* s = static_cast<SVsimpleJoint*>(joint);
        j = s;
        ht1 = s->h_tilt1.GetValue();
        vt1 = s->v_tilt1.GetValue();
        r1 = s->rotation1.GetValue();
        ht2 = s->h_tilt2.GetValue();
        vt2 = s->v_tilt2.GetValue();
        r2 = s->rotation2.GetValue();
    } else if (joint && joint->IsKindOf(SVfspaceJoint::getStaticClassInfo())) {
        auto* f = static_cast<SVfspaceJoint*>(joint);
        j = f;
        const wgFSoptions& o = f->fsOptions;
        ht1 = o.h_tilt1.GetValue();
        vt1 = o.v_tilt1.GetValue();
        r1 = f->rotation1.GetValue();
        ht2 = o.h_tilt2.GetValue();
        vt2 = o.v_tilt2.GetValue();
        r2 = f->rotation2.GetValue();
        htS = o.h_tiltS.GetValue();
        vtS = o.v_tiltS.GetValue();
        length = f->GetLength();
    }
    if (!j || !j->getLeft() || !j->getRight()) return;
    // GetWG takes a fraction along the section: 1 is the end of the left one and 0 the start of
    // the right one, the two faces that meet.
    zrRefPtr<WGuide> left = j->getLeft()->GetWG(1), right = j->getRight()->GetWG(0);
    if (!left || !right) return;
    double dx = 0, dy = 0, a3 = 0, a4 = 0;
    joint->GetOffsets(dx, dy, a3, a4, joint->GetLength());
    // Each guide's cross-section as the joint's own transform meets it: the
    // tilt in the plan (x-z) plane, v_tilt, widens it, the tilt in the side
    // (y-z) plane, h_tilt, makes it taller.
    PlotCrossSection(c3, nullptr, 1, 20, 0, 1, left.get(), false, right.get(), dx, dy, ht1, ht2 - htS, vt1, vt2 - vtS,
                     r1, r2);
    // JointProfile gets the S tilt by itself because it also turns the right face by it; the
    // cross-section and alignment charts get the difference already taken.
    JointProfile(c4, left.get(), right.get(), dy, ht1, ht2, htS, length, false);
    JointProfile(c2, left.get(), right.get(), dx, vt1, vt2, vtS, length, true);
    JointAlignment(c1, left.get(), right.get(), dx, vt1, vt2 - vtS);
}

zvFrame* ShowJointView(wxWindow* parent, SVelement* joint)
{
    auto* j = dynamic_cast<SVjoint*>(joint);
    if (!j) return nullptr;
    if (!j->getLeft()) {
        zrerr().set("no lhs section set!");
        return nullptr;
    }
    if (!j->getRight()) {
        zrerr().set("no rhs section set!");
        return nullptr;
    }
    // Made only after the checks, so a refused joint leaves no empty window behind. The charts go
    // in as 1 to 4, the order of the parameters of svDrawJointCharts.
    auto* frame = new zvFrame(parent, "Joint Crossectional View", 600, 500, true);
    zvZentavisW* c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = new zvZentavisW;
        frame->Insert(c[i], true, i + 1);
    }
    svDrawJointCharts(*c[0], *c[1], *c[2], *c[3], joint);
    frame->Show();
    frame->Refresh();
    return frame;
}

// ============================================================ canvas

wxBEGIN_EVENT_TABLE(SVXCanvas, uiCanvas) EVT_MENU(wxID_ANY, SVXCanvas::OnMenu) wxEND_EVENT_TABLE()

    SVXCanvas::SVXCanvas(SVSectionFrame* f, wxWindow* parent)
    : uiCanvas(parent, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, true), frame(f)
{
    CreateDefaultLayers();
}

SVXCanvas::~SVXCanvas()
{
    // The charts belong to the frame; the update and toggle code counts on them to survive
    // ClearObjects.
    ClearObjects();
    delete popupMenu;
}

void SVXCanvas::OnMouseEvent(wxMouseEvent& e, PointT<double>& usr)
{
    uiCanvas::OnMouseEvent(e, usr);
    if (e.GetEventType() != wxEVT_RIGHT_DOWN) return;
    wxMenu* fresh = new wxMenu;  // first: a failed allocation leaves the old one
    delete popupMenu;
    popupMenu = fresh;
    if (jointViewAvailable) {
        popupMenu->AppendCheckItem(1, simpleJointView ? "Complete Joint View" : "Simple Joint View", "");
        popupMenu->AppendSeparator();
    }
    AddCommonMenus(*popupMenu, false);
    PopupMenu(popupMenu, e.GetPosition());
}

void SVXCanvas::OnMenu(wxCommandEvent& e)
{
    // The event table sends every menu command here. Those other than the joint toggle are
    // skipped, so that the search for a handler goes on.
    if (e.GetId() != 1) {
        e.Skip();
        return;
    }
    ToggleJointView();
    if (zrerr()) zrerr().display(1);
}

// Lays out charts that are already drawn. Callers clear the canvas first, or the same charts would
// be added twice.
void SVXCanvas::PlaceJointCharts()
{
    for (int i = 0; i < 4; ++i) frame->jointCharts[i]->Resize(JointRect(i + 1, simpleJointView));
    const int layer = AddLayer(2);
    AddObject(frame->jointCharts[2], layer, false);
    if (!simpleJointView)
        for (int i : {0, 1, 3}) AddObject(frame->jointCharts[i], layer, false);
}

void SVXCanvas::ToggleJointView()
{
    simpleJointView = !simpleJointView;
    ClearObjects();
    PlaceJointCharts();
    Refresh();
    Update();
}

// Rebuilds the canvas for position z, which lies zInElement into element; while running is set it
// does nothing. Without an element the canvas is emptied and repainted at once, whatever refresh
// says; otherwise refresh = false leaves the repaint to the caller.
void SVXCanvas::UpdateCrossSection(double z, SVelement* element, double zInElement, bool refresh)
{
    if (running || !frame) return;
    for (UICZVObject* c : frame->jointCharts) c->Clear();
    ClearObjects();
    if (!element) {
        Refresh();
        Update();
        return;
    }
    const double drawn = frame->GetLength(element);
    // The fraction along the drawn length: 2.5 into an element drawn 10 long is 0.25. An element
    // with no drawn length uses its start.
    const double r = drawn != 0 ? zInElement / drawn : 0;
    UICZVObject* chart = frame->jointCharts[0];
    if (element->IsKindOf(SVsection::getStaticClassInfo())) {
        jointViewAvailable = false;
        // Must run before samples is set, since it allocates or frees the array tested there.
        BuildCrossSectionData(z);
        zrRefPtr<WGuide> wg = static_cast<SVsection*>(element)->GetWG(r);
        double w = 0, h = 0;
        Size(wg.get(), w, h);
        const int v = frame->viewState;
        const bool field = v == 1 || v == 2, rix = v == 3 || v == 4;
        const Array2d<float>* samples = frame->xSectionData.alloced() ? &frame->xSectionData : nullptr;
        // Used when there is no matching graph. Otherwise the graph's own limits are taken, so the
        // two views share one scale.
        double lo = 0, hi = 1;
        int mode = 1, contours = 20;
        if (field && frame->GetFieldGraph()) {
            lo = frame->GetFieldGraph()->vmin;
            hi = frame->GetFieldGraph()->vmax;
            mode = svFieldView().plotType;
            contours = svFieldView().nContours;
        } else if (rix && frame->GetRixGraph()) {
            lo = frame->GetRixGraph()->vmin;
            hi = frame->GetRixGraph()->vmax;
            mode = svRixView().plotType;
            contours = svRixView().nContours;
        }
        if (lateralMode) {
            RectT<double> rect(0, 0, 0, 0);
            if (field || rix) {
                EnableRulers(true, true);
                setRulerLabels(field ? "field" : "rix", "x/um");
                PlotCrossSection(chart->widget, samples, mode, contours, lo, hi, wg.get(), true, nullptr, 0, 0, 0, 0, 0,
                                 0, 0, 0);
                rect = RectT<double>(hi, w, lo, 0);
            } else {
                EnableRulers(false, false);
            }
            chart->Resize(rect);
            AddObject(chart, AddLayer(2), false);
            setContainerRect(rect, 0, 0);
        } else {
            EnableRulers(true, true);
            setRulerLabels("x/um", "y/um");
            PlotCrossSection(chart->widget, (field || rix) ? samples : nullptr, mode, contours, lo, hi, wg.get(), false,
                             nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
            if (wg) {
                // The chart's axes count from 0, but its rectangle is centred, so the rulers read
                // 0 in the middle of the guide.
                const RectT<double> rect(-w / 2, h / 2, w / 2, -h / 2);
                chart->Resize(rect);
                AddObject(chart, AddLayer(2), false);
                setContainerRect(rect, 0, 0);
            }
        }
    } else if (element->IsKindOf(SVjoint::getStaticClassInfo())) {
        EnableRulers(false, false);
        jointViewAvailable = true;
        UICZVObject** c = frame->jointCharts;
        svDrawJointCharts(c[0]->widget, c[1]->widget, c[2]->widget, c[3]->widget, element);
        PlaceJointCharts();
        setContainerRect(RectT<double>(0, 1, 1, 0), 0, 0);
    }
    if (refresh) Refresh(true);
}

// Fills frame->xSectionData with field samples in view states 1 and 2 and index samples in 3 and
// 4. Releasing the array tells UpdateCrossSection that there is nothing to plot, as when the graph
// is null or out of date.
void SVXCanvas::BuildCrossSectionData(double z)
{
    Array2d<float>& out = frame->xSectionData;
    const int v = frame->viewState;
    if (v == 1 || v == 2) {
        SVfieldGraph* fg = frame->GetFieldGraph();
        if (!fg || fg->IsOutOfDate() || !frame->FieldData()) {
            out.unalloc();
            return;
        }
        SVelement* e = nullptr;
        int index = 0, kind = 0;
        frame->LocateZ(z, e, index, kind);
        if (!e) return;
        const double len = e->GetLength();
        double c = 0, sum = 0;
        if (e == frame->NodeElement()) {
            c = kind == 3 ? len - 2e-10 : 0;
        } else {
            for (int i = 1; i < index; ++i)
                if (SVelement* p = frame->GetElement(i)) sum += p->GetLength();
            const double drawn = frame->GetLength(e);
            // Turns a drawn position into a real one: 2.5 into an element drawn 10 long but really
            // 200 long gives 50. sum holds the real lengths of the elements before it.
            c = drawn > 0 ? (z - frame->GetZStart(index)) / drawn * len : 0;
        }
        // Position 0 is also the end of whatever comes before; a tiny step moves the lookup inside
        // this element.
        if (c == 0 && len > 0) c = 1e-10;
        if (c < 0 || c > len) return;
        SVfieldDataElt* d = frame->FieldData()->getDataEltFromZ(sum + c);
        if (!d || !d->elt) return;
        if (wgDebugLevel & 128) lprintf("nsect=%d , elt=%s\n", d->eltIndex, d->elt->getClassName());
        wgVMProfile profile;
        Vector<std::complex<double>> fwd, bwd;
        zrRefPtr<WGuide> guide;
        d->elt->getXYfield(profile, fwd, bwd, guide, d->fwdCoeffs, d->bwdCoeffs, svFieldView().fieldPart,
                           sum + c - d->zStart);
        if (zrerr() || !profile.allocated) {
            out.unalloc();
            return;
        }
        const int code = svFieldView().fieldComponent;
        if (((code >> 9) & 3) != 2) {
            profile.MakeArray(out, uint32_t(code), false, nullptr, nullptr, true);
            return;
        }
        Array2d<float> A, B;
        // The low nine bits are kept and the rest replaced, so the same component is made once as
        // its real and once as its imaginary part.
        profile.MakeArray(A, uint32_t((code & 511) | SV_CPT_REAL), false, nullptr, nullptr, true);
        profile.MakeArray(B, uint32_t((code & 511) | SV_CPT_IMAG), false, nullptr, nullptr, true);
        if (!A.alloced() || !B.alloced()) {
            out.unalloc();
            return;
        }
        out.alloc(A.get_lbd1(), A.get_ubd1(), A.get_lbd2(), A.get_ubd2());
        // The loop below takes the real part of (A + iB) times this factor, with the phase in
        // whole turns: 0 gives A and 0.25 gives B.
        const std::complex<double> f = std::exp(std::complex<double>(0, -6.283185307179586 * fg->phase));
        for (int i = A.get_lbd1(); i <= A.get_ubd1(); ++i)
            for (int j = A.get_lbd2(); j <= A.get_ubd2(); ++j)
                out[i][j] = float(A[i][j] * f.real() - B[i][j] * f.imag());
        return;
    }
    if (v == 3 || v == 4) {
        SVrixGraph* rg = frame->GetRixGraph();
        SVelement* dev = frame->NodeElement();
        if (!rg || rg->IsOutOfDate() || !dev) {
            out.unalloc();
            return;
        }
        const double L = frame->GetLength(dev);
        if (!dev->IsKindOf(SVsection::getStaticClassInfo())) {
            out.unalloc();
            return;
        }
        zrRefPtr<WGuide> wg = static_cast<SVsection*>(dev)->GetWG(L > 0 ? z / L : 0);
        if (!wg) {
            out.unalloc();
            return;
        }
        double w = 0, h = 0;
        wg->GetSize(w, h);
        wgSampleGrid g;
        g.nx = rg->nx;
        g.ny = rg->ny;
        g.x1 = w;
        g.y1 = h;
        // Codes above 3 set the flag and count from 1 again: 5 is passed as component 2 with the
        // flag, 2 as component 2 without it.
        const int cpt = svRixView().rixComponent;
        if (!wgSampleRixArray(*wg, out, g, cpt > 3, cpt > 3 ? cpt - 3 : cpt, false)) out.unalloc();
        return;
    }
    out.unalloc();
}
